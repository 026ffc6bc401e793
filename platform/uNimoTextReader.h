// Reads a text file line by line. The decoding follows the file's byte-order mark (UTF-16 LE or
// BE, UTF-8); a file without one is UTF-8 when it is valid UTF-8, else GBK.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TNimoTextReader {
public:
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
    // that set isend and passes over empty lines sees every line once.
    QString ReadLine(bool &isend);
    // Open for a caller that looks only for ASCII characters (digits, line feeds): a file without
    // a UTF-16 byte-order mark is kept as its bytes, undecoded (Bytes(), after a UTF-8 mark; in
    // UTF-8 and in GBK an ASCII byte is always the character it reads as), and a UTF-16 file is
    // decoded as by Open (Text()). Decoding a large file costs more than the search itself.
    // ReadLine gives no lines of an undecoded file.
    bool OpenBytes();
    bool Decoded() const { return !m_undecoded; }
    QByteArrayView Bytes() const { return QByteArrayView(m_bytes).sliced(m_skip); }
    // The whole file as decoded by Open, for a caller that goes through it in one pass.
    const QString &Text() const { return m_text; }
    void Close();

private:
    bool open(bool decode8Bit);

    QString FFileName;
    bool FIsAscii = false;  // no byte-order mark
    bool FIsOpen = false;
    QString m_text;  // the whole file, decoded
    qsizetype m_pos = 0;
    bool m_undecoded = false;
    QByteArray m_bytes;  // an undecoded file's bytes, its mark the first m_skip
    qsizetype m_skip = 0;
};
