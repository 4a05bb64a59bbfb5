#pragma once

// The options dialog "オプションの設定": the external application, the slide-show interval,
// the memory threshold of the read-ahead cache and the read-ahead delay. Built fresh for each
// use by TMainForm::Pop_OptionClick (dialogs/OptionCommand.cpp), which moves the values in and
// out; the dialog itself changes no viewer state. User-interface thread only.

#include "dialogs/EnterKey.h"
#include "platform/Services.h"
#include "widgets/OpenDialog.h"

#include <QDialog>
#include <QPoint>
#include <memory>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

// The conversions between the viewer's values and the dialog's controls. Opening the dialog
// and pressing "設定" without touching anything gives back exactly the values it opened with
// (as far as they lie within the controls' ranges).
namespace OptionConversion {
// The track bar position nearest to threshold × 100, held in 0..100 (NaN gives 0).
int thresholdToPosition(float threshold);
// The single-precision value nearest to position / 100.
float positionToThreshold(int position);
// Slide-show seconds: interval / 1000, truncated, held in 1..120.
int intervalToPosition(quint32 milliseconds);
quint32 positionToInterval(int position);
// Read-ahead delay, held in 0..2000.
int delayToPosition(qint32 milliseconds);
// The percentage text of MemoryLabel: "20%".
QString percentText(int position);
} // namespace OptionConversion

// The last help request of the dialog: which pop-up, and where.
struct THelpPopup {
    int idString = 0;
    QPoint pt;
};

class TOptionForm : public TEnterOnReleaseDialog {
    Q_OBJECT
public:
    // Builds the dialog from its layout, centred over Owner. Help pop-ups go to services.help;
    // services.runOpenDialog, when set, answers the browse dialog.
    TOptionForm(QWidget* Owner, const TServices& services);
    ~TOptionForm() override;

    // ---- components, in declaration order ----
    QLineEdit* ExtExeEdit = nullptr;
    QPushButton* ExtExeBtn = nullptr;
    TOpenDialog* ExtExeOpenDialog = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* MemoryTrackBar = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* MemoryLabel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    // Each up-down is a spin box laid over the rectangles of its edit and its arrows; the
    // edit is the spin box's own text field.
    QLineEdit* SlideShowEdit = nullptr;
    QSpinBox* SlideShowUpDown = nullptr;
    QLineEdit* DelayEdit = nullptr;
    QSpinBox* DelayUpDown = nullptr;
    QPushButton* SetBtn = nullptr;

    // ---- event handlers ----
    void MemoryTrackBarChange(QObject* Sender);
    void ExtExeBtnClick(QObject* Sender);

    // The help pop-up number of a control, or of a part of one (a spin box's text field),
    // 0 for every other widget: labels, MemoryLabel, GroupBox1, the dialog itself, null.
    int helpPopupId(const QWidget* control) const;
    // A help request on control with the mouse at screenPos: shows the control's pop-up with
    // its top centre there, or nothing.
    void requestHelp(const QWidget* control, const QPoint& screenPos);

    THelpPopup FHelpPopup;

protected:
    // Context help: what's-this clicks (Shift+F1, the title bar's help button).
    bool event(QEvent* event) override;
    // Enter clicks the focused button only, when it is released, so that no stray release
    // reaches the main window's keys after the dialog has closed. Esc does nothing (the
    // dialog has no cancel button).
    void keyPressEvent(QKeyEvent* event) override;
    void enterReleased() override;

private:
    std::shared_ptr<IHelp> m_help;
};

// Prepares a file dialog that lists only executable files (and folders), starting at
// fileName: a path, or a program name looked up on PATH. Used by the browse button.
void configureExecutableDialog(QFileDialog& dialog, const QString& fileName);
