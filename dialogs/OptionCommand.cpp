#include "app/MainUnit.h"
#include "dialogs/OptionUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

// The options dialog: the four values go in, and come back only when "設定" closed it.
void TMainForm::Pop_OptionClick(QObject*)
{
    using namespace OptionConversion;
    TOptionForm form(this, m_services);
    form.MemoryTrackBar->setValue(thresholdToPosition(FMemoryThreshold));
    // Set explicitly: the change event does not fire when the position stays 0.
    form.MemoryLabel->setText(percentText(form.MemoryTrackBar->value()));
    form.SlideShowUpDown->setValue(intervalToPosition(Timer1->Interval()));
    form.ExtExeEdit->setText(FExtApp);
    form.ExtExeOpenDialog->FileName = FExtApp;
    form.DelayUpDown->setValue(delayToPosition(FTimeDelay));

    const int result = m_services.runModal ? m_services.runModal(form) : form.exec();
    if (result != QDialog::Accepted)
        return;
    // Text still being typed into a spin box counts as entered.
    form.SlideShowUpDown->interpretText();
    form.DelayUpDown->interpretText();
    FMemoryThreshold = positionToThreshold(form.MemoryTrackBar->value());
    // A running slide show restarts its period with the new interval at once.
    Timer1->setInterval(positionToInterval(form.SlideShowUpDown->value()));
    FExtApp = form.ExtExeEdit->text();
    FTimeDelay = form.DelayUpDown->value();
    // A sleeping idle driver counted on the old quiet time and threshold.
    if (FEntries.size() > 0)
        ApplicationEvents1->wake();
}
