// Pulls mobile numbers out of free text; regular-expression search and replace.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A pattern that does not compile; FindStr and Replace raise it to the caller.
class RegexError : public std::runtime_error {
public:
    explicit RegexError(const QString &message);
};

class TMobileNoFilter {
public:
    TMobileNoFilter() = delete;
    // Appends every "1" + ten digits found in text that dict does not hold yet, and adds it to dict.
    static void Filter(const QString &text, QStringList &list, QHash<QString, int> &dict);
    // Filter over a text of lines in one pass, which finds what a pass per line would: no number
    // spans a line end. lineDone, when given, is called for each line feed and the last line
    // before the numbers are taken.
    static void FilterLines(const QString &text, QStringList &list, QHash<QString, int> &dict,
                            const std::function<void()> &lineDone = {});
    // Filter without a dictionary: appends to list every number found in text that present does
    // not hold and that was not found earlier in text. The numbers are kept as integers in a set
    // of their own, which costs a fraction of a dictionary of a million texts.
    // lineDone, when given, is called for each line feed and the last line before the numbers are
    // taken.
    static void FilterAgainst(const QString &text, const QStringList &present, QStringList &list,
                              const std::function<void()> &lineDone = {});
    // FilterAgainst over the bytes of a text in an 8-bit encoding, UTF-8 or GBK, without decoding
    // it: in both an ASCII byte is never part of a character of several bytes (UTF-8 continuation
    // bytes and GBK lead bytes are above 0x7F, GBK trail bytes are 0x40 and above), so the digits
    // and line feeds of the bytes are those of the text.
    static void FilterAgainst(QByteArrayView bytes, const QStringList &present, QStringList &list,
                              const std::function<void()> &lineDone = {});
    // Whether the pattern substr matches anywhere in str (case-sensitive).
    static bool FindStr(const QString &substr, const QString &str);
    // Every match of the pattern oldstr, case ignored, replaced by repstr ("$1", "\\1", "$&", "$$").
    static QString Replace(const QString &str, const QString &oldstr, const QString &repstr);
};
