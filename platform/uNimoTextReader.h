// Reads a text file line by line. The decoding follows the file's byte-order mark (UTF-16 LE or
// BE, UTF-8); a file without one is UTF-8 when it is valid UTF-8, else GBK.
#pragma once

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
    // The whole file as decoded by Open, for a caller that goes through it in one pass.
    const QString &Text() const { return m_text; }
    void Close();

private:
    QString FFileName;
    bool FIsAscii = false;  // no byte-order mark
    bool FIsOpen = false;
    QString m_text;  // the whole file, decoded
    qsizetype m_pos = 0;
};
