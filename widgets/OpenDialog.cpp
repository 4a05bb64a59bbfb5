/*
 * Runs a modal file dialog set up from the public fields, or the override in its place when one is
 * set. FileName is both the starting point and the result, and changes only on success.
 */
#include "widgets/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// The Filter text, "desc|pattern|desc|pattern", to Qt's "desc (patterns)" list.
QStringList qtFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs and an unpaired last one is ignored. "Images (*.a)|*.a;*.b" becomes
    // "Images (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts.at(i);
        // Qt reads the patterns from the last parentheses of the entry.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        if (open >= 0)
            description = description.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return out;
}

} // namespace

TOpenDialog::TOpenDialog(QObject* parent)
    : QObject(parent)
{
}

bool TOpenDialog::Execute(QWidget* parent)
{
    if (executeOverride) {
        // The override works on a copy, so a name it changed before returning false is discarded.
        QString name = FileName;
        if (!executeOverride(name))
            return false;
        FileName = name;
        return true;
    }
    QFileDialog dialog(parent, Title);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = qtFilters(Filter);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1; a value out of range leaves the dialog's own choice of filter.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty()) {
        const QFileInfo info(FileName);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
