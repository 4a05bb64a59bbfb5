#pragma once

#include <QString>

class TMainForm;
class QObject;

// One row of the command table: the pop-up item, the menu-bar item and the handler they
// share. Both menus are built from this table, so they cannot drift apart.
using TCommandHandler = void (TMainForm::*)(QObject* Sender);

struct TMenuRow {
    const char* name; // item name ("-" rows are separators)
    const char* caption; // caption with its access letter; "-" for a separator
    TCommandHandler handler; // null for separators and sub-menu headers
};

// The captions the program itself compares or sets at run time.
namespace Caption {
inline const QString FullScreenOn = QStringLiteral("ウィンドウを元のサイズに戻す");
inline const QString FullScreenOff = QStringLiteral("フルスクリーン表示");
inline const QString HideMenu = QStringLiteral("メニューの非表示(&M)");
inline const QString ShowMenu = QStringLiteral("メニューの表示(&M)");
inline const QString OpenFilter
    = QStringLiteral("画像ファイル (*.jpg;*.bmp)|*.jpg;*.bmp|JPEG ファイル (*.jpg)|*.jpg|"
                     "ビットマップ  ファイル (*.bmp)|*.bmp|すべてのファイル (*.*)|*.*");
} // namespace Caption
