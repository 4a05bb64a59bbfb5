/*
 * Builds the pop-up menu and the menu bar from one table of commands and keeps the look of their
 * items in step with the display state. Each menu row pairs a field of the form with a shared
 * command, and the same rows serve to make the items, to set their look and to read it back.
 * buildMenus must run first, since the other two passes go through the fields it fills.
 * setCommandState writes a whole state to both menus; commandState recovers it from the pop-up
 * items, as no separate copy is kept here. A chosen item reaches its handler through the error
 * guard.
 */
#include "app/Commands.h"

#include "app/MainUnit.h"
#include "platform/ErrorGuard.h"

#include <QCoreApplication>
#include <span>

namespace {

// How an item looks in the state the menus show.
struct ItemLook {
    // Starts as the designed caption; a rule that leaves it alone keeps that text.
    QString caption;
    bool enabled = true;
    bool checked = false;
};

// How a command's items change with the state; popup tells the pop-up item from its
// menu-bar twin.
using StateRule = void (*)(const TCommandState& state, bool popup, ItemLook& look);

// One command: its row of the table.
struct Command {
    const char* caption; // with its access letter, in both menus; null: the rule gives it
    const char* menuBarCaption; // the menu bar's own caption where it differs; null otherwise
    TCommandHandler handler;
    int fitCode; // the fit mode whose items carry the check mark; -1: no check mark
    StateRule rule; // null: the items always look as designed
    // The key of the input table that does the same, shown beside the caption (it is no
    // shortcut of the item: the key acts through the input table alone); null: none.
    const char* key = nullptr;
};

// The caption names what choosing the item will do, the opposite of the present state: a wanted
// menu bar gives the hide caption. popup is ignored, so both menus read alike.
void showMenuRule(const TCommandState& state, bool, ItemLook& look)
{
    look.caption = state.menuBarWanted ? Caption::HideMenu() : Caption::ShowMenu();
}

// Only the pop-up item changes its wording. The menu-bar twin fails both tests and keeps its
// designed caption, as the pop-up item does in the Designed state.
void fullScreenRule(const TCommandState& state, bool popup, ItemLook& look)
{
    if (popup && state.fullScreen == FullScreenItem::Restore)
        look.caption = Caption::FullScreenOn();
    else if (popup && state.fullScreen == FullScreenItem::Enter)
        look.caption = Caption::FullScreenOff();
}

// commandState reads this flag back from the pop-up item's enabled state, so nothing else may
// disable that item.
void slideShowRule(const TCommandState& state, bool, ItemLook& look)
{
    look.enabled = state.slideShowReady;
}

// The Help command's pop-up caption is also the Help menu's title.
constexpr char kHelp[] = QT_TRANSLATE_NOOP("Menus", "ヘルプ(&H)");

// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the literal as it is.
// The lookup comes at run time in designedCaption, so these rows can be constants that do not
// depend on the installed language.
constexpr Command kOpenCommand { QT_TRANSLATE_NOOP("Menus", "開く(&O)"), nullptr, &TMainForm::Pop_OpenClick,
    -1, nullptr };
constexpr Command kExitCommand { QT_TRANSLATE_NOOP("Menus", "終了(&X)"), nullptr, &TMainForm::Pop_CloseClick,
    -1, nullptr };
constexpr Command kFitToWindowCommand { QT_TRANSLATE_NOOP("Menus", "画像をウィンドウに合わせる(&W)"), nullptr,
    &TMainForm::Pop_FitToWindowClick, kFitToWindow, nullptr };
// This item stands second among the fit items but carries code 3: the codes do not follow the menu
// order.
constexpr Command kFitToWindowOnlyBigCommand { QT_TRANSLATE_NOOP(
                                                   "Menus", "大きい画像だけウィンドウに合わせる(&B)"),
    nullptr, &TMainForm::Pop_FitToWindowOnlyBigClick, kFitToWindowOnlyBig, nullptr };
constexpr Command kNoFitCommand { QT_TRANSLATE_NOOP("Menus", "そのままのサイズで表示(&A)"), nullptr,
    &TMainForm::Pop_NoFitClick, kNoFit, nullptr };
constexpr Command kFitToDesktopCommand { QT_TRANSLATE_NOOP(
                                             "Menus", "大きい画像だけデスクトップに合わせて表示(&D)"),
    nullptr, &TMainForm::Pop_FitToDesktopClick, kFitToDesktop, nullptr };
// With both captions null, designedCaption gives an empty text, and the rule must supply one in
// every state.
constexpr Command kShowMenuCommand { nullptr, nullptr, &TMainForm::Pop_ShowMenuClick, -1, showMenuRule };
constexpr Command kExecCommand { QT_TRANSLATE_NOOP("Menus", "設定したソフトで開く(&E)"), nullptr,
    &TMainForm::Pop_ExecClick, -1, nullptr };
// The access letter matters beyond the keyboard: as written, this caption differs from
// Caption::FullScreenOff() only by it, and commandState tells Designed from Enter by that
// difference.
constexpr Command kFullScreenCommand { QT_TRANSLATE_NOOP("Menus", "フルスクリーン表示(&F)"), nullptr,
    &TMainForm::Pop_FullScreenClick, -1, fullScreenRule };
constexpr Command kSlideShowCommand { QT_TRANSLATE_NOOP("Menus", "スライドショー(&S)"), nullptr,
    &TMainForm::Pop_SlideShowClick, -1, slideShowRule };
constexpr Command kOptionCommand { QT_TRANSLATE_NOOP("Menus", "設定(&O)"),
    QT_TRANSLATE_NOOP("Menus", "設定(&O)..."), &TMainForm::Pop_OptionClick, -1, nullptr };
constexpr Command kHelpCommand { kHelp, QT_TRANSLATE_NOOP("Menus", "Vantiro ヘルプ(&C)"),
    &TMainForm::Pop_HelpClick, -1, nullptr };
// The view tools, items beside their keys.
constexpr Command kZoomInCommand { QT_TRANSLATE_NOOP("Menus", "拡大(&I)"), nullptr,
    &TMainForm::Pop_ZoomInClick, -1, nullptr, "+" };
constexpr Command kZoomOutCommand { QT_TRANSLATE_NOOP("Menus", "縮小(&U)"), nullptr,
    &TMainForm::Pop_ZoomOutClick, -1, nullptr, "-" };
constexpr Command kEndZoomCommand { QT_TRANSLATE_NOOP("Menus", "拡大・縮小をやめる(&Z)"), nullptr,
    &TMainForm::Pop_EndZoomClick, -1, nullptr, "0" };
constexpr Command kTurnRightCommand { QT_TRANSLATE_NOOP("Menus", "右に 90 度回転(&R)"), nullptr,
    &TMainForm::Pop_TurnRightClick, -1, nullptr, "R" };
constexpr Command kTurnLeftCommand { QT_TRANSLATE_NOOP("Menus", "左に 90 度回転(&L)"), nullptr,
    &TMainForm::Pop_TurnLeftClick, -1, nullptr, "L" };
constexpr Command kTrashCommand { QT_TRANSLATE_NOOP("Menus", "ごみ箱に移す(&T)"), nullptr,
    &TMainForm::Pop_TrashClick, -1, nullptr, "Delete" };
constexpr Command kPutBackCommand { QT_TRANSLATE_NOOP("Menus", "ごみ箱から元に戻す(&P)"), nullptr,
    &TMainForm::Pop_PutBackClick, -1, nullptr, "U" };
constexpr Command kCopyCommand { QT_TRANSLATE_NOOP("Menus", "コピー(&C)"), nullptr, &TMainForm::Pop_CopyClick,
    -1, nullptr, "C" };
constexpr Command kAboutCommand { QT_TRANSLATE_NOOP("Menus", "Vantiroについて(&A)..."), nullptr,
    &TMainForm::VtroA1Click, -1, nullptr };

// One item of a menu: the form's field for it, its object name, and its command (null: a
// separator).
struct Item {
    // A pointer to member lets a constant table name the field before any form exists; it is
    // applied to the form at hand with this->*.
    QAction* TMainForm::*action;
    const char* name;
    const Command* command;
};

// The row order is the order on screen. Each row needs a field of its own: with a field used
// twice, the later item would replace the earlier one, which could then no longer be updated.
const Item kPopup[] = {
    { &TMainForm::Pop_Open, "Pop_Open", &kOpenCommand },
    { &TMainForm::Pop_Close, "Pop_Close", &kExitCommand },
    { &TMainForm::N3, "N3", nullptr },
    { &TMainForm::Pop_FitToWindow, "Pop_FitToWindow", &kFitToWindowCommand },
    { &TMainForm::Pop_FitToWindowOnlyBig, "Pop_FitToWindowOnlyBig", &kFitToWindowOnlyBigCommand },
    { &TMainForm::Pop_NoFit, "Pop_NoFit", &kNoFitCommand },
    { &TMainForm::Pop_FitToDesktop, "Pop_FitToDesktop", &kFitToDesktopCommand },
    { &TMainForm::N10, "N10", nullptr },
    { &TMainForm::Pop_ShowMenu, "Pop_ShowMenu", &kShowMenuCommand },
    { &TMainForm::Pop_Exec, "Pop_Exec", &kExecCommand },
    { &TMainForm::Pop_FullScreen, "Pop_FullScreen", &kFullScreenCommand },
    { &TMainForm::Pop_SlideShow, "Pop_SlideShow", &kSlideShowCommand },
    { &TMainForm::N2, "N2", nullptr },
    { &TMainForm::Pop_Option, "Pop_Option", &kOptionCommand },
    { &TMainForm::N5, "N5", nullptr },
    { &TMainForm::Pop_Help, "Pop_Help", &kHelpCommand },
    { &TMainForm::N20, "N20", nullptr },
    { &TMainForm::Pop_ZoomIn, "Pop_ZoomIn", &kZoomInCommand },
    { &TMainForm::Pop_ZoomOut, "Pop_ZoomOut", &kZoomOutCommand },
    { &TMainForm::Pop_EndZoom, "Pop_EndZoom", &kEndZoomCommand },
    { &TMainForm::Pop_TurnRight, "Pop_TurnRight", &kTurnRightCommand },
    { &TMainForm::Pop_TurnLeft, "Pop_TurnLeft", &kTurnLeftCommand },
    { &TMainForm::Pop_Trash, "Pop_Trash", &kTrashCommand },
    { &TMainForm::Pop_PutBack, "Pop_PutBack", &kPutBackCommand },
    { &TMainForm::Pop_Copy, "Pop_Copy", &kCopyCommand },
};

// The menu bar has no slide-show command: the slide show starts from the pop-up menu only.
const Item kFileMenu[] = {
    { &TMainForm::Menu_Open, "Menu_Open", &kOpenCommand },
    { &TMainForm::Menu_Close, "Menu_Close", &kExitCommand },
    { &TMainForm::N11, "N11", nullptr },
    { &TMainForm::E1, "E1", &kExecCommand },
};

// These rows point to the same Command objects as the pop-up's, so a changed caption or handler
// reaches both menus at once.
const Item kViewMenu[] = {
    { &TMainForm::Menu_Option, "Menu_Option", &kOptionCommand },
    { &TMainForm::N4, "N4", nullptr },
    { &TMainForm::Menu_FitToWindow, "Menu_FitToWindow", &kFitToWindowCommand },
    { &TMainForm::Menu_FitToWindowOnlyBig, "Menu_FitToWindowOnlyBig", &kFitToWindowOnlyBigCommand },
    { &TMainForm::Menu_NoFit, "Menu_NoFit", &kNoFitCommand },
    { &TMainForm::Menu_FitToDesktop, "Menu_FitToDesktop", &kFitToDesktopCommand },
    { &TMainForm::N6, "N6", nullptr },
    { &TMainForm::Menu_ShowMenu, "Menu_ShowMenu", &kShowMenuCommand },
    { &TMainForm::N1, "N1", nullptr },
    { &TMainForm::Menu_FullScreen, "Menu_FullScreen", &kFullScreenCommand },
    { &TMainForm::N21, "N21", nullptr },
    { &TMainForm::Menu_ZoomIn, "Menu_ZoomIn", &kZoomInCommand },
    { &TMainForm::Menu_ZoomOut, "Menu_ZoomOut", &kZoomOutCommand },
    { &TMainForm::Menu_EndZoom, "Menu_EndZoom", &kEndZoomCommand },
    { &TMainForm::Menu_TurnRight, "Menu_TurnRight", &kTurnRightCommand },
    { &TMainForm::Menu_TurnLeft, "Menu_TurnLeft", &kTurnLeftCommand },
    { &TMainForm::Menu_Trash, "Menu_Trash", &kTrashCommand },
    { &TMainForm::Menu_PutBack, "Menu_PutBack", &kPutBackCommand },
    { &TMainForm::Menu_Copy, "Menu_Copy", &kCopyCommand },
};

const Item kHelpMenu[] = {
    { &TMainForm::Vantiro1, "Vantiro1", &kHelpCommand },
    { &TMainForm::VtroA1, "VtroA1", &kAboutCommand },
};

struct Menu {
    QMenu* TMainForm::*menu;
    const char* name;
    const char* caption;
    // A view of one of the arrays above, not a copy; they live as long as the program, so it stays
    // valid.
    std::span<const Item> items;
};

const Menu kMenuBar[] = {
    { &TMainForm::Menu_File, "Menu_File", QT_TRANSLATE_NOOP("Menus", "ファイル(&F)"), kFileMenu },
    { &TMainForm::Menu_View, "Menu_View", QT_TRANSLATE_NOOP("Menus", "表示(&V)"), kViewMenu },
    { &TMainForm::Menu_Help, "Menu_Help", kHelp, kHelpMenu },
};

// The caption before any rule is applied, looked up in the language installed at the time of the
// call. Only the menu bar takes menuBarCaption: for kOptionCommand it shows the text with the
// dots, the pop-up the one without. A key is added after a tab, so kZoomInCommand gives its
// caption, a tab and "+".
QString designedCaption(const Command& command, bool popup)
{
    const char* caption = !popup && command.menuBarCaption ? command.menuBarCaption : command.caption;
    if (!caption)
        return QString();
    const QString text = QCoreApplication::translate("Menus", caption);
    // A menu shows what follows a tab in its key column.
    return command.key ? text + QLatin1Char('\t') + QString::fromLatin1(command.key) : text;
}

// Adds one item or separator at the end of menu. The menu owns the action; the form's field that
// receives the result is a plain pointer to it.
QAction* makeItem(TMainForm* form, QMenu* menu, const Item& item, bool popup)
{
    QAction* action;
    if (!item.command) {
        action = menu->addSeparator();
    } else {
        action = menu->addAction(designedCaption(*item.command, popup));
        // No item checks itself when chosen: the fit commands set the marks themselves.
        action->setCheckable(item.command->fitCode >= 0);
        const TCommandHandler handler = item.command->handler;
        // The form is the connection's context, so the connection ends with it. Sender is the
        // chosen action. Qt emits triggered when the user chooses an item but not from setChecked,
        // so showState can set the marks without running a handler.
        QObject::connect(action, &QAction::triggered, form,
            [form, handler, action] { guarded([&] { (form->*handler)(action); }); });
    }
    action->setObjectName(QString::fromUtf8(item.name));
    return action;
}

// Rebuilds the whole look from state and keeps nothing of the old one, so a caption or a disabled
// item returns to the design as soon as its rule no longer asks otherwise. The rule runs after the
// check mark and so has the last word.
void showState(QAction* action, const Command* command, const TCommandState& state, bool popup)
{
    // A separator has no look to set.
    if (!command)
        return;
    ItemLook look { designedCaption(*command, popup) };
    // Only codes from 0 up get here, so a state with fitCode -1 matches no item and clears all the
    // marks.
    if (command->fitCode >= 0)
        look.checked = state.fitCode == command->fitCode;
    if (command->rule)
        command->rule(state, popup, look);
    action->setText(look.caption);
    action->setEnabled(look.enabled);
    if (action->isCheckable())
        action->setChecked(look.checked);
}

} // namespace

// commandState recognises full screen by comparing the pop-up item's text with this one, so in
// each language it must differ from FullScreenOff() and from the designed caption.
QString Caption::FullScreenOn()
{
    return QCoreApplication::translate("Menus", "ウィンドウを元のサイズに戻す");
}

QString Caption::FullScreenOff()
{
    return QCoreApplication::translate("Menus", "フルスクリーン表示");
}

QString Caption::HideMenu()
{
    return QCoreApplication::translate("Menus", "メニューの非表示(&M)");
}

// The menu bar counts as hidden when the pop-up item shows exactly this text, so a translation
// must keep it different from HideMenu().
QString Caption::ShowMenu()
{
    return QCoreApplication::translate("Menus", "メニューの表示(&M)");
}

QString Caption::OpenFilter(const PictureFormatChoice& formats)
{
    return pictureOpenFilter(QCoreApplication::translate("Menus", "画像ファイル"),
        QCoreApplication::translate("Menus", "すべてのファイル"), formats);
}

// Fills every menu and item field of the form. The captions are translated as the items are made,
// so the language has to be installed before.
void TMainForm::buildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const Item& item : kPopup)
        this->*item.action = makeItem(this, PopupMenu1, item, true);

    // QMainWindow makes its menu bar on the first call of menuBar() and owns it.
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    for (const Menu& m : kMenuBar) {
        QMenu* menu = MainMenu1->addMenu(QCoreApplication::translate("Menus", m.caption));
        menu->setObjectName(QString::fromUtf8(m.name));
        this->*m.menu = menu;
        for (const Item& item : m.items)
            this->*item.action = makeItem(this, menu, item, false);
    }

    // Must come last, as it goes through every item field. It gives the show/hide-menu items their
    // first caption, checks the fit-to-window items and disables the slide show.
    setCommandState(TCommandState {});
}

// The reverse of setCommandState, worked out from the pop-up items. Captions are compared as
// texts, so they must be read in the same language they were set in.
TCommandState TMainForm::commandState() const
{
    TCommandState state;
    // The lowest code among the checked pop-up fit items; none checked reads as -1.
    state.fitCode = -1;
    for (const Item& item : kPopup) {
        const int code = item.command ? item.command->fitCode : -1;
        // The comparison makes the result independent of the row order: with codes 3 and 1 both
        // checked, 3 is met first and 1 then replaces it.
        if (code >= 0 && (this->*item.action)->isChecked() && (state.fitCode < 0 || code < state.fitCode))
            state.fitCode = code;
    }
    state.menuBarWanted = Pop_ShowMenu->text() != Caption::ShowMenu();
    const QString fullScreen = Pop_FullScreen->text();
    // A text that matches neither run-time caption reads as Designed.
    state.fullScreen = fullScreen == Caption::FullScreenOn() ? FullScreenItem::Restore
        : fullScreen == Caption::FullScreenOff()             ? FullScreenItem::Enter
                                                             : FullScreenItem::Designed;
    state.slideShowReady = Pop_SlideShow->isEnabled();
    return state;
}

// The pop-up rows must be shown with popup true: fullScreenRule writes its captions only then, and
// commandState looks for them there.
void TMainForm::setCommandState(const TCommandState& state)
{
    for (const Item& item : kPopup)
        showState(this->*item.action, item.command, state, true);
    for (const Menu& m : kMenuBar) {
        for (const Item& item : m.items)
            showState(this->*item.action, item.command, state, false);
    }
}

// Sender is not needed: the pop-up item and its menu-bar twin do the same.
void TMainForm::Pop_ZoomInClick(QObject*)
{
    ZoomStep(+1);
}

void TMainForm::Pop_ZoomOutClick(QObject*)
{
    ZoomStep(-1);
}

void TMainForm::Pop_EndZoomClick(QObject*)
{
    EndZoom();
}

void TMainForm::Pop_TurnRightClick(QObject*)
{
    TurnBy(+1);
}

void TMainForm::Pop_TurnLeftClick(QObject*)
{
    TurnBy(-1);
}

// An exception from TrashCurrent passes through here to the guard that makeItem put around the
// handler.
void TMainForm::Pop_TrashClick(QObject*)
{
    TrashCurrent();
}

void TMainForm::Pop_PutBackClick(QObject*)
{
    RestoreTrashed();
}

void TMainForm::Pop_CopyClick(QObject*)
{
    CopyToClipboard();
}

void TMainForm::Pop_OpenClick(QObject*)
{
    // When Execute returns false, nothing is loaded and the present folder stays.
    if (OpenDialog1->Execute(this))
        LoadFolder();
}

void TMainForm::Pop_CloseClick(QObject*)
{
    close();
}
