/*
 * Lets the user pick one existing path in a dialog with a folder field, a list of places, a
 * listing, a name field and a type filter. Each move to another folder goes through setFolder,
 * which reads the directory; a change of filter or sort order only rebuilds the listing from the
 * entries already read. A name to open ends in openTyped, which enters a folder, applies typed
 * wildcards, reports what is missing, or stores the path and accepts. The widgets show names in
 * displayable form, while the items' data keep the exact ones.
 */
#include "widgets/OpenDialog.h"

#include "platform/DirectoryListing.h"
#include "platform/FileNames.h"
#include "platform/PathRules.h"
#include "widgets/OpenDialogRules.h"

#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameRole = Qt::UserRole; // the entry's name, or the place's path, as its bytes' text
constexpr int kFolderRole = Qt::UserRole + 1; // whether the entry is a sub-folder

// Qt's own file dialog's texts, so that its translation serves this dialog too.
QString fileDialogText(const char* text)
{
    return QCoreApplication::translate("QFileDialog", text);
}

// The same for the column heads, the size units and the Computer place, whose texts belong to
// another translation context.
QString fileModelText(const char* text)
{
    return QCoreApplication::translate("QFileSystemModel", text);
}

// A file's size as Qt's own file dialogs have put it, in their translated units.
QString sizeText(qint64 bytes)
{
    // Whole kilobytes are cut, not rounded: 1536 bytes give 1 KB. From megabytes up the value is
    // divided as a double and gains a decimal with each unit, so 1572864 bytes give 1.5 MB.
    const QLocale locale;
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    constexpr qint64 tb = gb * 1024;
    if (bytes >= tb)
        return fileModelText("%1 TB").arg(locale.toString(double(bytes) / double(tb), 'f', 3));
    if (bytes >= gb)
        return fileModelText("%1 GB").arg(locale.toString(double(bytes) / double(gb), 'f', 2));
    if (bytes >= mb)
        return fileModelText("%1 MB").arg(locale.toString(double(bytes) / double(mb), 'f', 1));
    if (bytes >= kb)
        return fileModelText("%1 KB").arg(locale.toString(bytes / kb));
    return fileModelText("%1 bytes").arg(locale.toString(bytes));
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool isFolder(const QString& path)
{
    struct stat info;
    return ::stat(fileNameToBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything of that name, a dangling link included: the opening reports what it cannot read.
bool exists(const QString& path)
{
    struct stat info;
    return ::lstat(fileNameToBytes(path).constData(), &info) == 0;
}

bool isDotEntry(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// An empty result stands for every name, and matches() relies on that: one "*" or "*.*" among the
// patterns makes the others pointless, and "*.*" also takes names without a dot. The match ignores
// case, so "*.jpg" finds "A.JPG".
std::vector<QRegularExpression> wildcards(const QStringList& patterns)
{
    std::vector<QRegularExpression> out;
    for (const QString& pattern : patterns) {
        if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
            return {};
        out.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
            QRegularExpression::CaseInsensitiveOption);
    }
    return out;
}

QString workingFolder()
{
    // With a null buffer getcwd allocates the text itself, so it must be released with free, after
    // the conversion. It fails when the working folder has been removed, for example; the root
    // then serves.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QStringLiteral("/");
    const QString folder = fileNameFromBytes(cwd);
    std::free(cwd);
    return folder;
}

} // namespace

TOpenDialog::TOpenDialog(QObject* parent)
    : QObject(parent)
{
}

// FileName changes only on success. The override works on a copy, so a name it altered before
// refusing is dropped.
bool TOpenDialog::Execute(QWidget* parent)
{
    if (executeOverride) {
        QString name = FileName;
        if (!executeOverride(name))
            return false;
        FileName = name;
        return true;
    }
    TOpenDialogWindow dialog(parent, Title, Filter, FilterIndex, FileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FileName = dialog.chosenPath();
    return true;
}

TOpenDialogWindow::TOpenDialogWindow(
    QWidget* parent, const QString& title, const QString& filter, int filterIndex, const QString& fileName)
    : QDialog(parent)
    , m_home(fileNameFromBytes(qgetenv("HOME")))
{
    setWindowTitle(title.isEmpty() ? fileDialogText("Open") : title);
    // The filter alternates captions and pattern lists: "Images|*.jpg;*.png|All|*.*" gives Images
    // with two patterns, and All with an empty list, which lets everything through. A last caption
    // without patterns is ignored.
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        m_filters.push_back(
            { parts.at(i), wildcards(parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) });

    FolderEdit = new QLineEdit(this);
    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    FolderEdit->setCompleter(m_completer);
    UpButton = new QToolButton(this);
    UpButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    UpButton->setToolTip(fileDialogText("Parent Directory"));

    PlacesList = new QListWidget(this);
    PlacesList->setAccessibleName(fileDialogText("List of places and bookmarks"));
    PlacesList->setTextElideMode(Qt::ElideMiddle);
    PlacesList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillPlaces();

    FileList = new QTreeWidget(this);
    FileList->setColumnCount(3);
    FileList->setHeaderLabels(
        { fileModelText("Name"), fileModelText("Size"), fileModelText("Date Modified") });
    FileList->setRootIsDecorated(false);
    FileList->setItemsExpandable(false);
    FileList->setUniformRowHeights(true);
    FileList->setAllColumnsShowFocus(true);
    FileList->header()->setSectionsClickable(true);
    FileList->header()->setSortIndicatorShown(true);
    FileList->header()->setSortIndicator(0, Qt::AscendingOrder);
    FileList->header()->setStretchLastSection(false);
    FileList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FileList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    FileList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    NameEdit = new QLineEdit(this);
    TypeCombo = new QComboBox(this);
    for (const FilterEntry& entry : m_filters)
        TypeCombo->addItem(entry.caption);
    // filterIndex counts from 1, so 2 selects row 1; a value out of range leaves the first type
    // selected.
    if (filterIndex >= 1 && filterIndex <= TypeCombo->count())
        TypeCombo->setCurrentIndex(filterIndex - 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);

    auto* lists = new QSplitter(this);
    lists->addWidget(PlacesList);
    lists->addWidget(FileList);
    lists->setStretchFactor(1, 1);
    lists->setSizes({ 150, 530 });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(fileDialogText("Look in:"), this), 0, 0);
    grid->addWidget(FolderEdit, 0, 1);
    grid->addWidget(UpButton, 0, 2);
    grid->addWidget(lists, 1, 0, 1, 3);
    auto* nameLabel = new QLabel(fileDialogText("File &name:"), this);
    nameLabel->setBuddy(NameEdit);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(NameEdit, 2, 1, 1, 2);
    grid->addWidget(new QLabel(fileDialogText("Files of type:"), this), 3, 0);
    grid->addWidget(TypeCombo, 3, 1, 1, 2);
    grid->addWidget(Buttons, 4, 0, 1, 3);
    resize(720, 440);

    // The signals are connected only after the type and the sort indicator are set, so those
    // settings do not refill the listing before there is a folder. The setFolder call below does
    // the first fill.
    connect(UpButton, &QToolButton::clicked, this, &TOpenDialogWindow::goUp);
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this), &QShortcut::activated, this,
        &TOpenDialogWindow::goUp);
    // Limited to the listing's own focus, so that Backspace still deletes text in the edit fields.
    connect(new QShortcut(QKeySequence(Qt::Key_Backspace), FileList, nullptr, nullptr, Qt::WidgetShortcut),
        &QShortcut::activated, this, &TOpenDialogWindow::goUp);
    // Choosing a type ends the wildcards typed in the name field, which otherwise take precedence
    // over it.
    connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this] {
        m_typedPatterns.reset();
        refill();
    });
    connect(FileList->header(), &QHeaderView::sortIndicatorChanged, this, [this] { refill(); });
    connect(FileList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A file reached in the listing, by the mouse or the keys, is the name to open.
        if (item && !item->data(0, kFolderRole).toBool() && FileList->hasFocus())
            NameEdit->setText(item->text(0));
    });
    // A click on the entry that is already current sends no currentItemChanged, yet must still put
    // its name back in the field.
    connect(FileList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !item->data(0, kFolderRole).toBool())
            NameEdit->setText(item->text(0));
    });
    connect(FileList, &QTreeWidget::itemActivated, this, &TOpenDialogWindow::itemActivated);
    connect(PlacesList, &QListWidget::itemClicked, this, &TOpenDialogWindow::placeActivated);
    connect(PlacesList, &QListWidget::itemActivated, this, &TOpenDialogWindow::placeActivated);
    connect(FolderEdit, &QLineEdit::returnPressed, this, &TOpenDialogWindow::openLocation);
    connect(FolderEdit, &QLineEdit::textEdited, this, &TOpenDialogWindow::complete);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TOpenDialogWindow::openNamed);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // An absolute name in an existing folder starts there with its last part filled in, whether or
    // not the file exists: "/data/a.png" opens "/data" with "a.png". Anything else starts in the
    // working folder with the name left empty.
    const QString start = folderPart(fileName);
    if (fileName.startsWith(QLatin1Char('/')) && isFolder(start)) {
        setFolder(start);
        NameEdit->setText(shownFileName(fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1)));
    } else {
        setFolder(workingFolder());
    }
    NameEdit->setFocus();
}

void TOpenDialogWindow::fillPlaces()
{
    for (const Place& place : desktopPlaces(systemPlaceSources())) {
        if (!isFolder(place.path))
            continue;
        // Indexed by place.kind, so the order must follow the values of that enumeration, and a
        // new kind needs an icon here.
        static const QStyle::StandardPixmap icons[]
            = { QStyle::SP_DirHomeIcon, QStyle::SP_DirIcon, QStyle::SP_ComputerIcon, QStyle::SP_DriveHDIcon };
        QString label = place.label;
        if (place.kind == Place::Home)
            label = QCoreApplication::translate("TOpenDialogWindow", "ホーム");
        else if (place.kind == Place::Computer)
            label = fileModelText("Computer");
        else if (label.isEmpty())
            label = shownFileName(place.path.mid(place.path.lastIndexOf(QLatin1Char('/')) + 1));
        auto* item = new QListWidgetItem(style()->standardIcon(icons[place.kind]), label, PlacesList);
        item->setToolTip(shownFileName(place.path));
        item->setData(kNameRole, place.path);
    }
}

// The one place that sets m_folder, so that the location field, the Up button and the listing stay
// in step with it. The folder must be set before relist, which reads it.
void TOpenDialogWindow::setFolder(const QString& folder)
{
    m_folder = cleanAbsolutePath(folder);
    FolderEdit->setText(shownFileName(m_folder));
    UpButton->setEnabled(m_folder != QLatin1String("/"));
    relist();
}

// The disabled Up button does not stop the two shortcuts, so the root is checked here too.
void TOpenDialogWindow::goUp()
{
    if (m_folder != QLatin1String("/"))
        setFolder(folderPart(m_folder));
}

// Typed wildcards come before the patterns of the selected type. With neither, as when the filter
// is empty and the combo's index is -1, every name passes.
bool TOpenDialogWindow::matches(const QString& name) const
{
    const int index = TypeCombo->currentIndex();
    const std::vector<QRegularExpression>* patterns = nullptr;
    if (m_typedPatterns)
        patterns = &*m_typedPatterns;
    else if (index >= 0 && size_t(index) < m_filters.size())
        patterns = &m_filters[size_t(index)].patterns;
    if (!patterns || patterns->empty())
        return true;
    // The patterns are matched against the shown name: a kept byte would make it invalid text,
    // which matches no pattern.
    const QString shown = shownFileName(name);
    for (const QRegularExpression& pattern : *patterns) {
        if (pattern.match(shown).hasMatch())
            return true;
    }
    return false;
}

// The entries are kept unfiltered, so that another type or sort order needs no second reading of
// the disk.
void TOpenDialogWindow::relist()
{
    m_entries = listDirectory(m_folder, [](const QString& name) { return !isDotEntry(name); });
    refill();
}

// Folders skip the patterns, since the user must still be able to walk through them to the files
// wanted.
void TOpenDialogWindow::refill()
{
    const QHeaderView* header = FileList->header();
    std::vector<DirectoryEntry> shown;
    for (const DirectoryEntry& entry : m_entries) {
        if (entry.directory || matches(entry.name))
            shown.push_back(entry);
    }
    sortListing(shown, ListColumn(std::clamp(header->sortIndicatorSection(), 0, 2)),
        header->sortIndicatorOrder() == Qt::DescendingOrder);

    FileList->clear();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QLocale locale = QLocale::system();
    // The items are made without a parent and handed over together, so the view takes them in one
    // insertion instead of one for each row; the tree then owns them, and clear() deletes them.
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(shown.size()));
    for (const DirectoryEntry& entry : shown) {
        auto* item = new QTreeWidgetItem;
        item->setIcon(0, entry.directory ? folderIcon : fileIcon);
        item->setText(0, shownFileName(entry.name));
        if (!entry.directory) {
            item->setText(1, sizeText(entry.size));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
        item->setText(
            2, locale.toString(QDateTime::fromSecsSinceEpoch(entry.lastWriteTime), QLocale::ShortFormat));
        item->setData(0, kNameRole, entry.name);
        item->setData(0, kFolderRole, entry.directory);
        items.append(item);
    }
    FileList->addTopLevelItems(items);
}

void TOpenDialogWindow::itemActivated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (item->data(0, kFolderRole).toBool()) {
        setFolder(joinPath(m_folder, item->data(0, kNameRole).toString()));
        return;
    }
    // A file goes the same way as a typed name, through the field, so activating it and pressing
    // Open have one set of checks.
    NameEdit->setText(item->text(0));
    openNamed();
}

void TOpenDialogWindow::placeActivated(QListWidgetItem* item)
{
    if (item)
        setFolder(item->data(kNameRole).toString());
}

void TOpenDialogWindow::keyPressEvent(QKeyEvent* event)
{
    // Return in the listing or the places has already entered or chosen what it stands on
    // (the listing may be another folder's by now), and in the location gone there: the
    // dialog's default button must not act on the name field's text as well.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget* focus = focusWidget();
    if (enter && (focus == FileList || focus == PlacesList || focus == FolderEdit)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Turns a path as shown back into the names on disk. Only a part holding the replacement character
// needs a look into its folder, where the first entry shown alike supplies the real name; without
// one the part stays as typed. An absolute path begins with an empty part, so for "/a/b" the part
// "a" is looked up in "/", and "b" in the folder built so far.
QString TOpenDialogWindow::exactPath(const QString& path) const
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString exact;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        if (part.contains(QChar(QChar::ReplacementCharacter))) {
            const QString folder = exact.isEmpty() ? QStringLiteral("/") : exact;
            for (const DirectoryEntry& entry :
                listDirectory(folder, [&](const QString& name) { return shownFileName(name) == part; })) {
                part = entry.name;
                break;
            }
        }
        exact = i == 0 ? part : joinPath(exact, part);
    }
    return exact;
}

void TOpenDialogWindow::openNamed()
{
    const QString typed = NameEdit->text();
    // With no name typed, Open enters the folder selected in the listing, and does nothing on a
    // file or without a selection.
    if (typed.isEmpty()) {
        if (const QTreeWidgetItem* item = FileList->currentItem();
            item && item->data(0, kFolderRole).toBool())
            setFolder(joinPath(m_folder, item->data(0, kNameRole).toString()));
        return;
    }
    // A name typed as the listing shows it is that entry, the current one first: two names
    // that differ only in bytes that are not UTF-8 are shown alike.
    if (const QTreeWidgetItem* item = FileList->currentItem(); item && item->text(0) == typed) {
        openTyped(item->data(0, kNameRole).toString(), false);
        return;
    }
    for (int i = 0; i < FileList->topLevelItemCount(); ++i) {
        if (const QTreeWidgetItem* item = FileList->topLevelItem(i); item->text(0) == typed) {
            openTyped(item->data(0, kNameRole).toString(), false);
            return;
        }
    }
    openTyped(typed, false);
}

void TOpenDialogWindow::openLocation()
{
    // The location as shown stands for the folder listed, whatever bytes its name holds.
    const QString typed = FolderEdit->text();
    openTyped(typed == shownFileName(m_folder) ? m_folder : typed, true);
}

// Relative text is resolved against the current folder. With location set, the text came from the
// folder field: that changes the wording for a missing path and leaves the name field alone, but
// an existing file is still chosen.
void TOpenDialogWindow::openTyped(const QString& typed, bool location)
{
    const TypedPath target = resolveTypedPath(m_folder, typed, m_home);
    const QString path = exactPath(target.path);
    if (!target.patterns.isEmpty()) {
        if (!isFolder(path)) {
            tell(fileDialogText(
                "%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                     .arg(shownFileName(path)));
            return;
        }
        // Set before the listing is rebuilt, as matches() reads them there. In the same folder a
        // refill is enough; another one has to be read, and setFolder refills as well.
        m_typedPatterns = wildcards(target.patterns);
        if (path == m_folder)
            refill();
        else
            setFolder(path);
        return;
    }
    if (isFolder(path)) {
        // The name field held the folder just entered, so it is emptied for the name of a file
        // inside.
        if (!location)
            NameEdit->clear();
        setFolder(path);
        return;
    }
    if (!exists(path)) {
        tell(fileDialogText(location
                ? "%1\nDirectory not found.\nPlease verify the correct directory name was given."
                : "%1\nFile not found.\nPlease verify the correct file name was given.")
                 .arg(shownFileName(path)));
        return;
    }
    // Stored before accept(), because Execute fetches the path as soon as exec() returns.
    m_chosen = path;
    accept();
}

void TOpenDialogWindow::tell(const QString& text)
{
    // Window-modal and not waited for: the dialog stays as it is behind the message.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// For the text "/da/ph" the prefix is "/da/", and a sub-folder "photos" is offered as
// "/da/photos/", which the completer matches against the whole text. Text without a "/" gets no
// suggestions.
void TOpenDialogWindow::complete(const QString& typed)
{
    // The sub-folders of the folder the text reaches up to its last "/", as the text spells
    // that folder, so that the completion continues what was typed.
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString prefix = typed.left(slash + 1);
    const QString folder = exactPath(resolveTypedPath(m_folder, prefix, m_home).path);
    // The directory is read only when the folder part changes, not for each letter typed after the
    // last "/".
    if (folder != m_completedFolder) {
        m_completedFolder = folder;
        QStringList names;
        for (const DirectoryEntry& entry :
            listDirectory(folder, [](const QString& name) { return !isDotEntry(name); })) {
            if (entry.directory)
                names << prefix + shownFileName(entry.name) + QLatin1Char('/');
        }
        m_completions->setStringList(names);
    }
    m_completer->setCompletionPrefix(typed);
    if (FolderEdit->hasFocus())
        m_completer->complete();
}
