#pragma once

#include <QDialog>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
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
// entry matches (its patterns without regard to case, "*.*" meaning every file), each group in
// the listing's natural order; hidden entries are listed too. The user may type a name that
// does not exist. User-interface thread only.
class TOpenDialogWindow : public QDialog {
    Q_OBJECT
public:
    // filter as TOpenDialog's ("caption|patterns|caption|patterns", patterns separated by
    // ";"); filterIndex counted from 1; the folder of fileName is shown first (the working
    // folder when fileName names none) with its name in the name field.
    TOpenDialogWindow(QWidget* parent, const QString& title, const QString& filter, int filterIndex,
        const QString& fileName);

    // The folder listed now, as its bytes' text.
    const QString& folder() const { return m_folder; }
    void setFolder(const QString& folder);
    // The path the user confirmed: folder and name joined, or a typed absolute path.
    const QString& chosenPath() const { return m_chosen; }

    // The answer to the Open button: a folder named is entered, anything else is chosen and the
    // dialog accepted. An empty name enters the selected sub-folder, if one is.
    void openNamed();

    QLineEdit* FolderEdit = nullptr;
    QToolButton* UpButton = nullptr;
    QListWidget* FileList = nullptr;
    QLineEdit* NameEdit = nullptr;
    QComboBox* TypeCombo = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    struct FilterEntry {
        QString caption;
        std::vector<QRegularExpression> patterns; // none: every file
    };

    void relist();
    bool matches(const QString& name) const;
    void itemChosen(QListWidgetItem* item);
    void itemActivated(QListWidgetItem* item);
    // The exact name behind a shown name of the listing: a name typed as the list shows it is
    // the listed one.
    QString exactName(const QString& shown) const;

    std::vector<FilterEntry> m_filters;
    QString m_folder;
    QString m_chosen;
};
