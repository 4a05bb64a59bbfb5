#pragma once

#include "view/ViewState.h"

#include "TestSupport.h"

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

// A shown main window with fake services, and a hand-built listing of cached pictures.
class ViewForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = CreateForm(ts.services);
        form->show();
        // A mode that leaves the window's size alone, and room for every status panel.
        form->Pop_FitToWindowClick(form.get());
        form->setGeometry(100, 80, 1000, 700);
        QApplication::processEvents();
    }

    void TearDown() override { form.reset(); }

    // Lists cached pictures of the given sizes (named 0.jpg, 1.jpg, ...) and shows the one
    // at `current`.
    void listPictures(const std::vector<QSize>& sizes, int current = 0)
    {
        form->FEntries.clear();
        for (size_t i = 0; i < sizes.size(); ++i) {
            auto entry = std::make_unique<ImageEntry>();
            entry->FileName = QStringLiteral("/pictures/%1.jpg").arg(i);
            entry->Bitmap = std::make_unique<QImage>(sizes[i], QImage::Format_RGB888);
            entry->Bitmap->fill(QColor(200, 100, 50));
            entry->Width = sizes[i].width();
            entry->Height = sizes[i].height();
            entry->FileSize = qint32(1024 * (i + 1));
            entry->FileTime = 46376.5; // 2026-12-20 12:00
            form->FEntries.push_back(std::move(entry));
        }
        form->FCurrent = current;
        form->FCacheStart = 0;
        form->FCacheEnd = int(sizes.size()) - 1;
        form->Pop_SlideShow->setEnabled(true);
        form->ShowCurrent();
    }

    void listPictures(int count, int current = 0)
    {
        listPictures(std::vector<QSize>(size_t(count), QSize(64, 48)), current);
    }

    // Delivers an event as the window system would: a spontaneous one, which travels up to
    // the parents when the receiver leaves it.
    static void deliver(QWidget* target, QEvent* event)
    {
        QSpontaneKeyEvent::setSpontaneous(event);
        qApp->notify(target, event);
    }

    TestServices ts;
    ErrorRecorder errors;
    std::unique_ptr<TMainForm> form;
};
