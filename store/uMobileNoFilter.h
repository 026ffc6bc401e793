// Pulls mobile numbers out of free text; regular-expression search and replace.
#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A pattern that does not compile; FindStr and Replace raise it to the caller.
class RegexError : public std::runtime_error {
public:
    explicit RegexError(const QString &message);
};

class TNimoTextReader;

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
    // FilterAgainst over the text of a file opened with OpenBytes, read a part at a time: only the
    // numbers found are kept. False, with list as it was, when a read of the file failed. A file in
    // an 8-bit encoding, UTF-8 or GBK, is scanned without decoding it: in both an ASCII byte is never
    // part of a character of several bytes (UTF-8 continuation bytes and GBK lead bytes are above
    // 0x7F, GBK trail bytes are 0x40 and above), so the digits and line feeds of the bytes are those
    // of the text.
    static bool FilterFile(TNimoTextReader &reader, const QStringList &present, QStringList &list,
                           const std::function<void()> &lineDone = {});
    // Whether the pattern substr matches anywhere in str (case-sensitive).
    static bool FindStr(const QString &substr, const QString &str);
    // Every match of the pattern oldstr, case ignored, replaced by repstr ("$1", "\\1", "$&", "$$").
    static QString Replace(const QString &str, const QString &oldstr, const QString &repstr);
};

// FilterAgainst over a text that comes in pieces (a file read a part at a time): finds what
// FilterAgainst finds in the whole, keeping only the numbers found, never the text. The pieces of
// one text are all bytes or all UTF-16.
class TNumberScan {
public:
    // The numbers of present are never added; lineDone, when given, is called for each line feed
    // and the last line.
    explicit TNumberScan(const QStringList &present, const std::function<void()> &lineDone = {});
    ~TNumberScan();
    TNumberScan(const TNumberScan &) = delete;
    TNumberScan &operator=(const TNumberScan &) = delete;
    void Add(QByteArrayView bytes);
    void Add(QStringView text);
    // After the last piece: appends the new numbers in text order, as FilterAgainst does.
    void Finish(QStringList &list);

private:
    struct Seen;
    // Numbers found are noted, repeats and all, up to this many before the repeats are dropped.
    static constexpr size_t kBatch = size_t(1) << 20;
    void flush();
    template <typename Unit>
    void add(const Unit *s, qsizetype n, std::basic_string<Unit> &carry);
    std::function<void()> m_lineDone;
    bool m_lineOpen = false;  // the last piece ended inside a line
    std::string m_carry8;
    std::u16string m_carry16;
    QStringList m_present;
    std::vector<quint64> m_pending;  // found since the last batch
    std::unique_ptr<Seen> m_seen;    // every number met, those of present first
    std::vector<quint64> m_found;    // the new ones in text order
};
