#pragma once

#include "app/CommandState.h"
#include "codecs/PictureFormats.h"

#include <QString>

class TMainForm;
class QObject;

// The command table (app/Commands.cpp) holds every command of the window once: its captions,
// its handler and the rule that gives its items their state. The pop-up menu and the menu
// bar are lists of these commands, and TMainForm::setCommandState alone sets the state of
// the items of both, so the two menus cannot drift apart.

using TCommandHandler = void (TMainForm::*)(QObject* Sender);

// The captions the program itself compares or sets at run time, in the captions' language.
namespace Caption {
QString FullScreenOn();
QString FullScreenOff();
QString HideMenu();
QString ShowMenu();
// The Open dialog's filter: the picture formats that are on, together and each alone, then
// every file.
QString OpenFilter(const PictureFormatChoice& formats = PictureFormatChoice());
} // namespace Caption
