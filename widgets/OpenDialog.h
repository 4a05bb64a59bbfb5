#pragma once

#include "platform/DirectoryListing.h"

#include <QDialog>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QCompleter;
class QDialogButtonBox;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStringListModel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The Open dialog: a file name (the chosen path) and a filter. Execute shows the dialog
// modally, starting at FileName; it returns true and sets FileName when the user confirms.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);

    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString Title;

    bool Execute(QWidget* parent);
    std::function<bool(QString& fileName)> executeOverride;
};

// The window Execute shows. File names are the bytes the folder holds (platform/FileNames.h):
// it lists a folder as the viewer's own listing does, so a name that is not UTF-8 is listed,
// shown with replacement characters, and opened by its own bytes. Qt's file dialog neither
// lists nor opens such a name. Sub-folders come first, then the files that the chosen filter
// entry (or a typed wildcard) matches, its patterns without regard to case, "*.*" meaning every
// file; hidden entries are listed too. The columns give name, size and time; a click on a
// column's header sorts by it. Beside the listing are the desktop's places (OpenDialogRules.h).
// The location can be typed, with the sub-folders of what is typed offered as completions.
// Return in the listing, the places or the location acts there only; Backspace in the
// listing and Alt+Up go to the parent folder. User-interface thread only.
class TOpenDialogWindow : public QDialog {
    Q_OBJECT
public:
    // filter as TOpenDialog's ("caption|patterns|caption|patterns", patterns separated by
    // ";"); filterIndex counted from 1; the folder of fileName is shown first (the working
    // folder when fileName names none) with its name in the name field.
    TOpenDialogWindow(QWidget* parent, const QString& title, const QString& filter, int filterIndex,
        const QString& fileName);

    // The folder listed now, as its bytes' text, always absolute and clean.
    const QString& folder() const { return m_folder; }
    void setFolder(const QString& folder);
    // The path the user confirmed: an existing file, folder and name joined.
    const QString& chosenPath() const { return m_chosen; }

    // The answer to the Open button, by what the name field holds (see openTyped). An empty
    // name enters the selected sub-folder, if one is.
    void openNamed();
    // The answer to Return in the location.
    void openLocation();

    QLineEdit* FolderEdit = nullptr;
    QToolButton* UpButton = nullptr;
    QListWidget* PlacesList = nullptr;
    QTreeWidget* FileList = nullptr;
    QLineEdit* NameEdit = nullptr;
    QComboBox* TypeCombo = nullptr;
    QDialogButtonBox* Buttons = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct FilterEntry {
        QString caption;
        std::vector<QRegularExpression> patterns; // none: every file
    };

    // The desktop's places that are folders now (OpenDialogRules.h), labelled as shown.
    void fillPlaces();
    // Lists the folder anew; refill shows the listing again by the filter and the sorting.
    void relist();
    void refill();
    bool matches(const QString& name) const;
    void goUp();
    void itemActivated(QTreeWidgetItem* item);
    void placeActivated(QListWidgetItem* item);
    // A typed text (a name or path, relative to the folder, "~" for home, or a wildcard): a
    // folder is entered, a wildcard filters the listing, an existing file is chosen and the
    // dialog accepted; a name that names nothing keeps the dialog open with a message.
    void openTyped(const QString& typed, bool location);
    void complete(const QString& typed);
    // The exact path behind a path typed as the dialog shows it: each part shown with
    // replacement characters is the listed name it stands for, where one is.
    QString exactPath(const QString& path) const;
    void tell(const QString& text);

    std::vector<FilterEntry> m_filters;
    // A typed wildcard's patterns (none: every file), until another type is chosen.
    std::optional<std::vector<QRegularExpression>> m_typedPatterns;
    std::vector<DirectoryEntry> m_entries; // the folder's listing, "." and ".." left out
    QString m_folder;
    QString m_chosen;
    QString m_home;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_completions = nullptr;
    QString m_completedFolder; // the folder whose sub-folders m_completions holds
};
