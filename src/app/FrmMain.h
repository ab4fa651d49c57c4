#pragma once

#include <cstdint>

#include "app/CameraListModel.h"
#include "platform/Skin.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace qzr::app {

class App;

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
  // and the hint shown when no camera answered search again.
  void Search();

  int16_t FoundCount() const { return foundCount_; }
  int SelectedRow() const;
  void SelectRow(int row);
  // The row that shows the camera with this MAC (display notation), or -1.
  int RowOfMac(std::u16string_view mac) const;
  const CameraListModel& Rows() const { return model_; }

  QTreeView* List;
  QLabel* NoCameraHint; // over the empty list: what to check, and how to search again
  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* Command4;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  App& app_;
  CameraListModel model_;
  int16_t foundCount_ = 0;
  bool selectingByProgram_ = false;
};

} // namespace qzr::app
