// Reads a text file line by line. The decoding follows the file's byte-order mark (UTF-16 LE or
// BE, UTF-8); a file without one is UTF-8 when it is valid UTF-8, else GBK.
//
// The file is read a part at a time: what the reader holds is a part of the file and the line
// being read, however large the file. A line longer than kMaxLineChars characters is cut there
// (LinesCut() counts such lines); no text a user imports is near that long.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <memory>

class TNimoTextReader {
public:
    static constexpr qsizetype kMaxLineChars = qsizetype(4) << 20;
    // The bytes read at once.
    static constexpr qsizetype kPartBytes = qsizetype(1) << 20;

    explicit TNimoTextReader(const QString &AFileName);
    ~TNimoTextReader();
    TNimoTextReader(const TNimoTextReader &) = delete;
    TNimoTextReader &operator=(const TNimoTextReader &) = delete;

    // True when the file is open afterwards. False, without raising, for a missing or unreadable
    // file or one of fewer than two bytes.
    bool Open();
    // The next line without its line end (CR LF, LF or CR). Not open: empty, isend false. Without
    // a byte-order mark the end comes as one more call that gives an empty line and isend true;
    // with one, isend comes with the last line. Either way a caller that stops after the call
    // that set isend and passes over empty lines sees every line once. A read error of the file
    // ends the lines early (Failed()).
    QString ReadLine(bool &isend);
    // The number of lines cut at kMaxLineChars so far.
    qint64 LinesCut() const { return m_linesCut; }

    // Open for a caller that looks only for ASCII characters (digits, line feeds): a file without
    // a UTF-16 byte-order mark is given as its bytes, undecoded (NextBytes, after a UTF-8 mark; in
    // UTF-8 and in GBK an ASCII byte is always the character it reads as), and a UTF-16 file as
    // its decoded text (NextText), a part at a time. Decoding a large file costs more than the
    // search itself. ReadLine gives no lines of a file opened so.
    bool OpenBytes();
    bool Decoded() const { return m_decoded; }
    // The next part of the file, valid until the next call; false after the last (or on a read
    // error, which Failed() tells).
    bool NextBytes(QByteArrayView &part);
    bool NextText(QStringView &part);

    // Parts of other sizes, before Open, for tests: small ones put their ends inside characters,
    // numbers and line ends.
    void SetPartBytes(qsizetype bytes) { m_partBytes = qMax<qsizetype>(bytes, 1); }

    // A read of the file failed after it was opened.
    bool Failed() const { return m_failed; }
    void Close();

private:
    enum class Coding { Utf16LE, Utf16BE, Utf8, Gbk };
    bool open(bool decode8Bit);
    // Reads the next part of the bytes, after what the last part left; false at the end.
    bool readPart();
    // The length of m_bytes' front that ends on a whole character of the coding (the rest waits
    // for the next part); all of it at the end of the file.
    qsizetype wholeCharacters() const;
    // Decodes the next part onto m_text; false at the end.
    bool decodePart();
    bool fileIsUtf8();
    // A line's text, cut at kMaxLineChars (and counted) when longer.
    QString cutLine(QStringView line);
    // The line that ends at text: text itself, or the front of the overlong line passed over.
    QString takeLine(QStringView text);

    QString FFileName;
    bool FIsAscii = false;  // no byte-order mark
    bool FIsOpen = false;
    QFile m_file;
    qint64 m_start = 0;  // the first byte after the mark
    Coding m_coding = Coding::Utf8;
    bool m_decoded = true;
    bool m_eof = false;     // every byte of the file has been read
    bool m_failed = false;  // a read failed
    QByteArray m_bytes;     // bytes read and not yet given out or decoded
    qsizetype m_given = 0;  // of m_bytes, given out as the last part
    qint64 m_decodedBytes = 0;
    std::unique_ptr<QStringDecoder> m_decoder;
    QString m_text;  // decoded text not yet given out as lines
    qsizetype m_pos = 0;
    QString m_longLine;  // the first kMaxLineChars characters of a line being passed over
    bool m_skipping = false;
    qint64 m_linesCut = 0;
    qsizetype m_partBytes = kPartBytes;
};
