#pragma once

// The help viewer over the files of the help folder: a window with a contents list and the
// topic text, text pop-ups by number, and a close-all. User-interface thread only.
//
// The folder holds HTML topics, "contents.txt" (the topics of the contents list, one file
// name a line, in order; each entry is titled by its topic's <title>) and "popups.txt" (the
// pop-up texts: a line "[number]" followed by the text's lines; lines starting with "#"
// are comments).

#include "platform/Help.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QListWidget;
class QTextBrowser;

struct HelpTopic {
    QString file; // name within the help folder
    QString title; // the topic's <title>, or its file name
};

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const QString& helpDir, const QList<HelpTopic>& topics, QWidget* owner);

    // Shows a topic of the help folder in the text view and selects it in the list.
    void showTopic(const QString& file);

    QListWidget* Contents = nullptr;
    QTextBrowser* Browser = nullptr;

private:
    void selectCurrentTopic();

    QString m_dir;
    QList<HelpTopic> m_topics;
};

class HelpWindowService : public IHelp {
public:
    explicit HelpWindowService(QString helpDir);
    ~HelpWindowService() override;

    // Opens (or raises) the help window, owned by caller's window, on topic. A topic file
    // that does not exist throws Exception naming it.
    void displayToc(QWidget* caller, const QString& topic) override;
    // Shows pop-up id with its top centre at screenPos (kept on the screen); it closes on the
    // next click or key. A number without a text throws Exception naming the pop-up file.
    void displayTextPopup(int id, const QPoint& screenPos) override;
    // Closes the help window and any pop-up.
    void closeAll() override;

    // The contents list: contents.txt, or every topic of the folder in name order when it is
    // missing, "top.html" first.
    QList<HelpTopic> contents() const;
    // The text of pop-up id, empty when popups.txt has none.
    QString popupText(int id) const;

    QWidget* window() const { return m_window; }
    QWidget* popup() const;

private:
    QString m_dir;
    QPointer<HelpWindow> m_window;
    QPointer<QFrame> m_popup;
};
