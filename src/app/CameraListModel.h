#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace qzr::app {

// The camera list's rows: three cells each, in the order they were added,
// and the number the agent knows each camera by.
class CameraListModel : public QAbstractTableModel {
public:
  struct Row {
    std::array<QString, 3> cells; // MAC, address, "Assigned"
    int index = -1;               // the agent's number for the camera; -1 while unknown
  };

  // Rows that begin with the rows listed now (the same cameras, in the same
  // order) keep those in place, so that the view keeps its selection and
  // scroll; others replace the list.
  void SetRows(std::vector<Row> rows);
  void AddRow(Row row);
  QString Cell(int row, int column) const;
  // The agent's number for the camera on row, or -1.
  int AgentIndex(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  bool BeginsWithListedRows(const std::vector<Row>& rows) const;

  std::vector<Row> rows_;
};

} // namespace qzr::app
