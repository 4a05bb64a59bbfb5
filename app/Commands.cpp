#include "app/Commands.h"

#include "app/MainUnit.h"
#include "platform/ErrorGuard.h"

namespace {

struct PopupRow {
    QAction* TMainForm::*item;
    TMenuRow row;
};

const PopupRow kPopup[] = {
    { &TMainForm::Pop_Open, { "Pop_Open", "開く(&O)", &TMainForm::Pop_OpenClick } },
    { &TMainForm::Pop_Close, { "Pop_Close", "終了(&X)", &TMainForm::Pop_CloseClick } },
    { &TMainForm::N3, { "N3", "-", nullptr } },
    { &TMainForm::Pop_FitToWindow,
        { "Pop_FitToWindow", "画像をウィンドウに合わせる(&W)", &TMainForm::Pop_FitToWindowClick } },
    { &TMainForm::Pop_FitToWindowOnlyBig,
        { "Pop_FitToWindowOnlyBig", "大きい画像だけウィンドウに合わせる(&B)",
            &TMainForm::Pop_FitToWindowOnlyBigClick } },
    { &TMainForm::Pop_NoFit, { "Pop_NoFit", "そのままのサイズで表示(&A)", &TMainForm::Pop_NoFitClick } },
    { &TMainForm::Pop_FitToDesktop,
        { "Pop_FitToDesktop", "大きい画像だけデスクトップに合わせて表示(&D)",
            &TMainForm::Pop_FitToDesktopClick } },
    { &TMainForm::N10, { "N10", "-", nullptr } },
    { &TMainForm::Pop_ShowMenu, { "Pop_ShowMenu", "メニューの非表示(&M)", &TMainForm::Pop_ShowMenuClick } },
    { &TMainForm::Pop_Exec, { "Pop_Exec", "設定したソフトで開く(&E)", &TMainForm::Pop_ExecClick } },
    { &TMainForm::Pop_FullScreen,
        { "Pop_FullScreen", "フルスクリーン表示(&F)", &TMainForm::Pop_FullScreenClick } },
    { &TMainForm::Pop_SlideShow, { "Pop_SlideShow", "スライドショー(&S)", &TMainForm::Pop_SlideShowClick } },
    { &TMainForm::N2, { "N2", "-", nullptr } },
    { &TMainForm::Pop_Option, { "Pop_Option", "設定(&O)", &TMainForm::Pop_OptionClick } },
    { &TMainForm::N5, { "N5", "-", nullptr } },
    { &TMainForm::Pop_Help, { "Pop_Help", "ヘルプ(&H)", &TMainForm::Pop_HelpClick } },
};

struct MenuBarRow {
    QMenu* TMainForm::*menu; // set for a top-level menu row
    QAction* TMainForm::*item; // set for an item row
    TMenuRow row;
};

const MenuBarRow kMenuBar[] = {
    { &TMainForm::Menu_File, nullptr, { "Menu_File", "ファイル(&F)", nullptr } },
    { nullptr, &TMainForm::Menu_Open, { "Menu_Open", "開く(&O)", &TMainForm::Pop_OpenClick } },
    { nullptr, &TMainForm::Menu_Close, { "Menu_Close", "終了(&X)", &TMainForm::Pop_CloseClick } },
    { nullptr, &TMainForm::N11, { "N11", "-", nullptr } },
    { nullptr, &TMainForm::E1, { "E1", "設定したソフトで開く(&E)", &TMainForm::Pop_ExecClick } },
    { &TMainForm::Menu_View, nullptr, { "Menu_View", "表示(&V)", nullptr } },
    { nullptr, &TMainForm::Menu_Option, { "Menu_Option", "設定(&O)...", &TMainForm::Pop_OptionClick } },
    { nullptr, &TMainForm::N4, { "N4", "-", nullptr } },
    { nullptr, &TMainForm::Menu_FitToWindow,
        { "Menu_FitToWindow", "画像をウィンドウに合わせる(&W)", &TMainForm::Pop_FitToWindowClick } },
    { nullptr, &TMainForm::Menu_FitToWindowOnlyBig,
        { "Menu_FitToWindowOnlyBig", "大きい画像だけウィンドウに合わせる(&B)",
            &TMainForm::Pop_FitToWindowOnlyBigClick } },
    { nullptr, &TMainForm::Menu_NoFit,
        { "Menu_NoFit", "そのままのサイズで表示(&A)", &TMainForm::Pop_NoFitClick } },
    { nullptr, &TMainForm::Menu_FitToDesktop,
        { "Menu_FitToDesktop", "大きい画像だけデスクトップに合わせて表示(&D)",
            &TMainForm::Pop_FitToDesktopClick } },
    { nullptr, &TMainForm::N6, { "N6", "-", nullptr } },
    { nullptr, &TMainForm::Menu_ShowMenu,
        { "Menu_ShowMenu", "メニューの非表示(&M)", &TMainForm::Pop_ShowMenuClick } },
    { nullptr, &TMainForm::N1, { "N1", "-", nullptr } },
    { nullptr, &TMainForm::Menu_FullScreen,
        { "Menu_FullScreen", "フルスクリーン表示(&F)", &TMainForm::Pop_FullScreenClick } },
    { &TMainForm::Menu_Help, nullptr, { "Menu_Help", "ヘルプ(&H)", nullptr } },
    { nullptr, &TMainForm::Vantiro1, { "Vantiro1", "Vantiro ヘルプ(&C)", &TMainForm::Pop_HelpClick } },
    { nullptr, &TMainForm::VtroA1, { "VtroA1", "Vantiroについて(&A)...", &TMainForm::VtroA1Click } },
};

QAction* makeItem(TMainForm* form, QMenu* menu, const TMenuRow& row)
{
    QAction* action;
    if (QString::fromUtf8(row.caption) == QLatin1String("-")) {
        action = menu->addSeparator();
    } else {
        action = menu->addAction(QString::fromUtf8(row.caption));
        // No item checks itself when chosen: the fit commands set the marks themselves.
        action->setCheckable(false);
        if (row.handler) {
            const TCommandHandler handler = row.handler;
            QObject::connect(action, &QAction::triggered, form,
                [form, handler, action] { guarded([&] { (form->*handler)(action); }); });
        }
    }
    action->setObjectName(QString::fromUtf8(row.name));
    return action;
}

} // namespace

void TMainForm::buildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const PopupRow& r : kPopup)
        this->*r.item = makeItem(this, PopupMenu1, r.row);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* current = nullptr;
    for (const MenuBarRow& r : kMenuBar) {
        if (r.menu) {
            current = MainMenu1->addMenu(QString::fromUtf8(r.row.caption));
            current->setObjectName(QString::fromUtf8(r.row.name));
            this->*r.menu = current;
        } else {
            this->*r.item = makeItem(this, current, r.row);
        }
    }

    // Designed states: the pop-up's fit-to-window item checked, the slide show disabled.
    for (QAction* fit : { Pop_FitToWindow, Pop_FitToWindowOnlyBig, Pop_NoFit, Pop_FitToDesktop,
             Menu_FitToWindow, Menu_FitToWindowOnlyBig, Menu_NoFit, Menu_FitToDesktop })
        fit->setCheckable(true);
    Pop_FitToWindow->setChecked(true);
    Pop_SlideShow->setEnabled(false);
}

void TMainForm::Pop_OpenClick(QObject*)
{
    if (OpenDialog1->Execute(this))
        LoadFolder();
}

void TMainForm::Pop_CloseClick(QObject*)
{
    close();
}
