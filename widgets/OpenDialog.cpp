#include "widgets/OpenDialog.h"

#include "platform/DirectoryListing.h"
#include "platform/FileNames.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameRole = Qt::UserRole; // the entry's name as its bytes' text
constexpr int kFolderRole = Qt::UserRole + 1; // whether the entry is a sub-folder

// Qt's own file dialog's texts, so that its translation serves this dialog too.
QString fileDialogText(const char* text)
{
    return QCoreApplication::translate("QFileDialog", text);
}

bool isFolder(const QString& path)
{
    struct stat info;
    return ::stat(fileNameToBytes(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString workingFolder()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QStringLiteral("/");
    const QString folder = fileNameFromBytes(cwd);
    std::free(cwd);
    return folder;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The folder a path lies in: "/a/b" gives "/a", "/a" gives "/".
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

TOpenDialog::TOpenDialog(QObject* parent)
    : QObject(parent)
{
}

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
{
    setWindowTitle(title.isEmpty() ? fileDialogText("Open") : title);
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry entry { parts.at(i), {} };
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) {
                entry.patterns.clear();
                break;
            }
            entry.patterns.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                QRegularExpression::CaseInsensitiveOption);
        }
        m_filters.push_back(std::move(entry));
    }

    // The folder as shown; another one is reached through the list, the parent button, or a
    // path typed as the name.
    FolderEdit = new QLineEdit(this);
    FolderEdit->setReadOnly(true);
    UpButton = new QToolButton(this);
    UpButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    UpButton->setToolTip(fileDialogText("Parent Directory"));
    FileList = new QListWidget(this);
    NameEdit = new QLineEdit(this);
    TypeCombo = new QComboBox(this);
    for (const FilterEntry& entry : m_filters)
        TypeCombo->addItem(entry.caption);
    if (filterIndex >= 1 && filterIndex <= TypeCombo->count())
        TypeCombo->setCurrentIndex(filterIndex - 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(fileDialogText("Look in:"), this), 0, 0);
    grid->addWidget(FolderEdit, 0, 1);
    grid->addWidget(UpButton, 0, 2);
    grid->addWidget(FileList, 1, 0, 1, 3);
    auto* nameLabel = new QLabel(fileDialogText("File &name:"), this);
    nameLabel->setBuddy(NameEdit);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(NameEdit, 2, 1, 1, 2);
    grid->addWidget(new QLabel(fileDialogText("Files of type:"), this), 3, 0);
    grid->addWidget(TypeCombo, 3, 1, 1, 2);
    grid->addWidget(Buttons, 4, 0, 1, 3);
    resize(560, 380);

    connect(UpButton, &QToolButton::clicked, this, [this] { setFolder(parentOf(m_folder)); });
    connect(TypeCombo, &QComboBox::currentIndexChanged, this, [this] { relist(); });
    connect(FileList, &QListWidget::itemClicked, this, &TOpenDialogWindow::itemChosen);
    connect(FileList, &QListWidget::itemActivated, this, &TOpenDialogWindow::itemActivated);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TOpenDialogWindow::openNamed);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const QString start = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : fileName.left(slash));
    if (!start.isEmpty() && isFolder(start)) {
        setFolder(start);
        NameEdit->setText(shownFileName(fileName.mid(slash + 1)));
    } else {
        setFolder(workingFolder());
    }
    NameEdit->setFocus();
}

void TOpenDialogWindow::setFolder(const QString& folder)
{
    m_folder = folder;
    FolderEdit->setText(shownFileName(folder));
    relist();
}

bool TOpenDialogWindow::matches(const QString& name) const
{
    const int index = TypeCombo->currentIndex();
    if (index < 0 || size_t(index) >= m_filters.size() || m_filters[size_t(index)].patterns.empty())
        return true;
    // The patterns are matched against the shown name: a kept byte would make it invalid text,
    // which matches no pattern.
    const QString shown = shownFileName(name);
    for (const QRegularExpression& pattern : m_filters[size_t(index)].patterns) {
        if (pattern.match(shown).hasMatch())
            return true;
    }
    return false;
}

void TOpenDialogWindow::relist()
{
    FileList->clear();
    const std::vector<DirectoryEntry> entries = listDirectory(m_folder,
        [](const QString& name) { return name != QLatin1String(".") && name != QLatin1String(".."); });
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const bool folders : { true, false }) {
        for (const DirectoryEntry& entry : entries) {
            if (entry.directory != folders || (!folders && !matches(entry.name)))
                continue;
            auto* item
                = new QListWidgetItem(folders ? folderIcon : fileIcon, shownFileName(entry.name), FileList);
            item->setData(kNameRole, entry.name);
            item->setData(kFolderRole, entry.directory);
        }
    }
}

void TOpenDialogWindow::itemChosen(QListWidgetItem* item)
{
    if (item && !item->data(kFolderRole).toBool())
        NameEdit->setText(item->text());
}

void TOpenDialogWindow::itemActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    if (item->data(kFolderRole).toBool()) {
        setFolder(joined(m_folder, item->data(kNameRole).toString()));
        return;
    }
    NameEdit->setText(item->text());
    openNamed();
}

QString TOpenDialogWindow::exactName(const QString& shown) const
{
    if (const QListWidgetItem* item = FileList->currentItem(); item && item->text() == shown)
        return item->data(kNameRole).toString();
    for (int i = 0; i < FileList->count(); ++i) {
        if (FileList->item(i)->text() == shown)
            return FileList->item(i)->data(kNameRole).toString();
    }
    return shown;
}

void TOpenDialogWindow::openNamed()
{
    const QString typed = NameEdit->text();
    if (typed.isEmpty()) {
        if (const QListWidgetItem* item = FileList->currentItem(); item && item->data(kFolderRole).toBool())
            setFolder(joined(m_folder, item->data(kNameRole).toString()));
        return;
    }
    const QString path = typed.startsWith(QLatin1Char('/')) ? typed : joined(m_folder, exactName(typed));
    if (isFolder(path)) {
        NameEdit->clear();
        setFolder(path);
        return;
    }
    m_chosen = path;
    accept();
}
