#include "ui/send/uNumberListModel.h"

#include "store/uMobileNoFilter.h"

#include <algorithm>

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

QString TNumberListModel::text(QList<Rows> rows, const QString &lineBreak) const
{
    std::sort(rows.begin(), rows.end(), [](const Rows &a, const Rows &b) { return a.first < b.first; });
    QList<Rows> merged;
    for (Rows r : rows) {
        r.first = std::max(r.first, 0);
        r.last = std::min(r.last, count() - 1);
        if (r.first > r.last)
            continue;
        if (!merged.isEmpty() && r.first <= merged.last().last + 1)
            merged.last().last = std::max(merged.last().last, r.last);
        else
            merged.append(r);
    }
    // One allocation for the whole text: a million lines are a few tens of milliseconds then.
    qsizetype size = 0;
    for (const Rows &r : merged)
        for (int i = r.first; i <= r.last; ++i)
            size += m_lines.at(i).size() + lineBreak.size();
    QString out;
    out.reserve(size);
    bool first = true;
    for (const Rows &r : merged) {
        for (int i = r.first; i <= r.last; ++i) {
            if (!first)
                out += lineBreak;
            first = false;
            out += m_lines.at(i);
        }
    }
    return out;
}

QStringList MergePastedNumbers(const QStringList &present, const QString &text)
{
    // The rule per line: a trimmed line of 11 characters is taken when it is a mobile number, a
    // longer one is searched for numbers, a shorter one is dropped. Line breaks and blanks are no
    // digits, so no number spans two lines, a line shorter than 11 characters holds none, and an
    // 11-character line holds one exactly when it is a number; one search over the whole text
    // therefore finds the same numbers in the same order, without cutting the text into lines.
    QStringList result = present;
    TMobileNoFilter::FilterAgainst(text, present, result);
    return result;
}
