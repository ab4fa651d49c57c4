#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace qzr::app {

// The camera list's rows: three cells each, in the order they were added.
class CameraListModel : public QAbstractTableModel {
public:
  using Row = std::array<QString, 3>;

  void SetRows(std::vector<Row> rows);
  void AddRow(Row row);
  QString Cell(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  std::vector<Row> rows_;
};

} // namespace qzr::app
