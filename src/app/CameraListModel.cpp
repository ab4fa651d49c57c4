#include "app/CameraListModel.h"

#include <algorithm>

namespace qzr::app {

bool CameraListModel::BeginsWithListedRows(const std::vector<Row>& rows) const {
  return rows.size() >= rows_.size() && std::equal(rows_.begin(), rows_.end(), rows.begin(),
                                                   [](const Row& listed, const Row& row) {
                                                     return listed.cells[0] == row.cells[0];
                                                   });
}

void CameraListModel::SetRows(std::vector<Row> rows) {
  if (!BeginsWithListedRows(rows)) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  const size_t listed = rows_.size();
  std::copy_n(rows.begin(), listed, rows_.begin());
  if (listed > 0) {
    emit dataChanged(index(0, 0), index(static_cast<int>(listed) - 1, 2));
  }
  for (size_t i = listed; i < rows.size(); ++i) {
    AddRow(std::move(rows[i]));
  }
}

void CameraListModel::AddRow(Row row) {
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

QString CameraListModel::Cell(int row, int column) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size() || column < 0 || column > 2) {
    return {};
  }
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

int CameraListModel::AgentIndex(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
    return -1;
  }
  return rows_[static_cast<size_t>(row)].index;
}

int CameraListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CameraListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant CameraListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) {
    return {};
  }
  return Cell(index.row(), index.column());
}

QVariant CameraListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kTitles[] = {"Mac Address", "Current IP Address", "Assigned"};
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 2) {
    return {};
  }
  return QString::fromLatin1(kTitles[section]);
}

} // namespace qzr::app
