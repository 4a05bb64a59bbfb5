#include "view/ViewState.h"

#include "platform/ErrorGuard.h"

#include <QApplication>
#include <QKeyEvent>

TMainForm::ViewState* TMainForm::createViewState(TMainForm* form)
{
    return new ViewState(form);
}

void TMainForm::destroyViewState(ViewState* state)
{
    delete state;
}

TMainForm::ViewState::ViewState(TMainForm* f)
    : form(f)
    , keyPreview(f)
{
}

TMainForm::ViewState::~ViewState()
{
    // The components outlive the form's fields (the window deletes its children last), so
    // their events must stop reaching handlers that read those fields.
    form->setComponentEvents(false);
}

TKeyPreview::TKeyPreview(TMainForm* form)
    : m_form(form)
{
    qApp->installEventFilter(this);
}

bool TKeyPreview::takePreviewed(const QEvent* event)
{
    const bool previewed = event == m_previewed;
    m_previewed = nullptr;
    return previewed;
}

bool TKeyPreview::takePress(int key)
{
    return m_pressed.removeOne(key);
}

bool TKeyPreview::takePressPreviewed(const QEvent* event)
{
    const bool previewed = event == m_pressPreviewed;
    m_pressPreviewed = nullptr;
    return previewed;
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        m_previewed = nullptr;
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != m_form)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!m_pressed.contains(key->key()))
            m_pressed.append(key->key());
        // The press rows act on the first delivery, as the release's below.
        QWidget* focus = QApplication::focusWidget();
        const QWidget* first = focus && focus->window() == m_form ? focus : m_form;
        if (watched != first || event == m_pressPreviewed)
            return false;
        m_pressPreviewed = event;
        int code = key->key();
        guarded([&] { m_form->FormKeyDown(m_form, code, key->modifiers()); });
        return false;
    }
    if (event->type() != QEvent::KeyRelease || !watched->isWidgetType())
        return false;
    m_pressPreviewed = nullptr;
    // The same release reaches the focused control's parents next; the preview has done its
    // part (and what it ran may have moved the focus meanwhile).
    if (event == m_previewed)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_form)
        return false;
    // A key goes first to the focused control (or to the window when none has the focus)
    // and then up to its parents; the preview acts on that first delivery only.
    QWidget* focus = QApplication::focusWidget();
    const QWidget* first = focus && focus->window() == m_form ? focus : m_form;
    if (widget != first)
        return false;
    m_previewed = event;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || !takePress(key->key()))
        return false;
    int code = key->key();
    guarded([&] { m_form->FormKeyUp(m_form, code, key->modifiers()); });
    return false;
}
