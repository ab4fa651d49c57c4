#pragma once

#include <cstdint>

#include "app/App.h"
#include "app/CameraListModel.h"
#include "platform/Skin.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace qzr::app {

// The camera list: searches the network when it loads, lists every camera
// found, and leads to the wizard, the camera's web page, the about box and
// the exit.
class FrmMain : public platform::SkinnedForm {
public:
  explicit FrmMain(App& app);

  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload() override;
  // Closed by the window manager: as Exit.
  void Form_QueryUnload() override;
  void Command1_Click(); // Wizard
  void Command2_Click(); // Link: the camera's web page
  void Command3_Click(); // Exit
  void Command4_Click(); // About
  void List_Click();
  void List_DblClick();
  // Searches the network and lists the cameras found, as loading does; F5
  // and the hint shown when no camera answered search again. The selected
  // camera stays selected when it is listed again; when it is not, the user
  // is told and no camera is selected.
  void Search();

  int16_t FoundCount() const { return foundCount_; }
  int SelectedRow() const;
  void SelectRow(int row);
  // The row that shows the camera with this MAC (display notation), or -1.
  int RowOfMac(std::u16string_view mac) const;
  const CameraListModel& Rows() const { return model_; }

  QTreeView* List;
  QLabel* NoCameraHint;  // over the empty list: what to check, and how to search again
  QLabel* SearchingHint; // over the list while a search has found nothing yet
  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* Command4;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Searches and selects the camera with this MAC (display notation) when it
  // is listed, or the first row when mac is empty; false when the camera is
  // not listed (no row is selected then).
  bool SearchSelecting(std::u16string_view mac);
  // Empties the list and shows, painted, that it searches.
  void ShowSearching();
  // The search itself, selecting as SearchSelecting does. Each camera is
  // listed as its answer comes and keeps its row: rows never move under the
  // pointer, and the cameras that had not answered yet follow when the
  // search ends.
  bool ListCameras(std::u16string_view mac);
  // Selects row (none for -1) without counting as the user's click.
  void SelectByProgram(int row);
  // After a restart: shown where the road's window stood, searching in view;
  // a configured camera that does not answer is told, and no other is
  // selected in its place.
  void SearchAfterRestart(const App::FreshList& fresh);
  // The MAC (display notation) of the selected row, or empty.
  std::u16string SelectedMac() const;
  // Whether a row is selected; if not, the user is told to select one.
  bool CameraChosen();

  App& app_;
  CameraListModel model_;
  int16_t foundCount_ = 0;
  bool selectingByProgram_ = false;
};

} // namespace qzr::app
