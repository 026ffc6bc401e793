/*
 * Holds a list of number lines for a Qt view and merges pasted text into such a list. setLines
 * replaces the whole list inside a model reset, and appendLine and removeLine change one row; each
 * of these emits linesChanged after the view has been told. MergePastedNumbers splits pasted text
 * into lines and trims them. It appends each new 11-character line that passes the mobile check,
 * and hands longer lines to TMobileNoFilter::Filter together with the same result list and lookup
 * table.
 */
#include "uNumberListModel.h"

#include "uDataModule.h"
#include "uMobileNoFilter.h"

#include <QHash>

TNumberListModel::TNumberListModel(QObject *parent) : QAbstractListModel(parent) {}

int TNumberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TNumberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_lines.at(index.row());
    return {};
}

void TNumberListModel::setLines(QStringList lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
    emit linesChanged();
}

void TNumberListModel::appendLine(const QString &line)
{
    const int row = int(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
    emit linesChanged();
}

void TNumberListModel::removeLine(int row)
{
    // An out-of-range row is ignored and emits no linesChanged.
    if (row < 0 || row >= m_lines.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_lines.removeAt(row);
    endRemoveRows();
    emit linesChanged();
}

QString TNumberListModel::text(const QString &lineBreak) const
{
    return m_lines.join(lineBreak);
}

namespace {

// The same answer as TDataModule1::IsMobileNo for an 11-character trimmed line, without a regular
// expression for the usual all-ASCII case.
bool isMobileLine(QStringView line)
{
    // The fast path needs a leading '1' and all 11 characters digits, so "13800138000" passes
    // here; anything else, non-ASCII digits included, falls back to the full check.
    bool ascii = line.front() == u'1';
    for (QChar c : line) {
        if (c < u'0' || c > u'9') {
            ascii = false;
            break;
        }
    }
    return ascii || TDataModule1::IsMobileNo(line.toString());
}

}  // namespace

QStringList MergePastedNumbers(const QStringList &present, QStringView text)
{
    QStringList result = present;
    // Used only as a set; the int values are never read. Lines already in present stay as they
    // are, duplicates included.
    QHash<QString, int> dict;
    // Assumes about 12 characters per pasted line (11 digits plus a break), so 1200 characters
    // reserve room for 100 more numbers.
    dict.reserve(present.size() + text.size() / 12 + 16);
    for (const QString &s : present)
        dict.insert(s, 0);
    result.reserve(present.size() + text.size() / 12 + 1);

    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        // Trimmed as TrimText trims: blanks and control characters.
        qsizetype a = pos, b = end;
        while (a < b && text[a] <= u' ')
            ++a;
        while (b > a && text[b - 1] <= u' ')
            --b;
        const QStringView line = text.mid(a, b - a);
        // CR LF counts as one break; an empty piece between them is skipped like any empty line.
        pos = end + 1;
        // Lines shorter than 11 characters, empty ones included, are dropped.
        if (line.size() == 11) {
            if (isMobileLine(line)) {
                const QString s = line.toString();
                auto it = dict.find(s);
                if (it == dict.end()) {
                    dict.insert(s, 0);
                    result.append(s);
                }
            }
        } else if (line.size() > 11) {
            TMobileNoFilter::Filter(line.toString(), result, dict);
        }
    }
    return result;
}
