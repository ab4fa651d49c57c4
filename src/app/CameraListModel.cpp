#include "app/CameraListModel.h"

namespace qzr::app {

void CameraListModel::SetRows(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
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
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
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
