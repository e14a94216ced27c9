#pragma once
// The setup dialog: display time, effect, grain, speed, password protection, and the show's
// pictures: their folder (and how many it holds), random effect, size and pan. It works on the
// global settings alone and writes every change into them at once; start-up saves them when
// the dialog has closed.
#include "dialogkit/dialog_kit.h"
#include "forms/form.h"

#include <QHash>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace pelorix {

class HelpLine;
class PictureCounter;

class FrmSetup : public Form {
    Q_OBJECT
  public:
    explicit FrmSetup(QWidget* parent = nullptr);
    ~FrmSetup() override;

  protected:
    bool previewKeyDown(int keyCode, int shift) override;
    bool previewKeyUp(int keyCode, int shift) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void SetUpControls();
    void SetUpHelp();
    void ConnectEvents();
    void Form_Load();
    void Form_Activate();
    void FillCombo();
    void ApplyGreying();
    void SetPasswordButtons(bool enabled);

    void HScroll1_Change(int value);
    void HScroll3_Change(int value);
    void HScroll2_Change(int value);
    void Combo1_Click(int index);
    void chkPwd_Click(bool ticked);
    void chkLogin_Click(bool ticked);
    void chkRandom_Click(bool ticked);
    void cmdPictures_Click();
    void ShowPictureFolder();
    void chkFit_Click(bool ticked);
    void chkPan_Click(bool ticked);
    // How many pictures of imageDir the show would play, counted in the background.
    void CountPictures();
    void cmdPwd_Click();
    void Command3_Click();
    void Command1_Click();
    void Command2_Click();
    void cmdExit_Click();

    template <class T> T* control(const char* name) const;

    Controls controls_;
    QScrollBar* hScroll1_ = nullptr;
    QScrollBar* hScroll2_ = nullptr;
    QScrollBar* hScroll3_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QCheckBox* chkPwd_ = nullptr;
    QCheckBox* chkLogin_ = nullptr;
    QCheckBox* chkRandom_ = nullptr;
    QLabel* label12_ = nullptr;
    QCheckBox* chkFit_ = nullptr;
    QCheckBox* chkPan_ = nullptr;
    QLabel* label13_ = nullptr;
    std::unique_ptr<PictureCounter> counter_;
    QLabel* label1_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* label9_ = nullptr;
    HelpLine* help_ = nullptr;
    // Keys whose press this dialog saw, with the modifier bits of that press, until their
    // release.
    QHash<int, int> pressedHere_;
    bool shownOnce_ = false;
    bool exiting_ = false;
};

} // namespace pelorix
