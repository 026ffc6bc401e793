// One batch of a send, carried to the gateway on its own thread so that the window stays alive
// for the length of the request.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

class TSendSmsThread : public QThread {
    Q_OBJECT
public:
    // ListErrMsg belongs to the caller; after the batch it holds exactly one line, the gateway's
    // error text (empty on success). The thread deletes itself once it has finished.
    TSendSmsThread(int productindex, const QString &mobiles, const QString &msg, const QString &sendTime,
                   bool needstatus, bool isvar, QStringList *ListErrMsg, QObject *parent = nullptr);
    ~TSendSmsThread() override;

    // Starts one batch and waits for it while the caller's window keeps processing its events.
    // Returns the gateway's error text, empty on success.
    static QString SendBatch(int productindex, const QString &mobiles, const QString &msg,
                             const QString &sendTime, bool isvar);

protected:
    void run() override;

private:
    int FProductIndex;
    QString FMobiles;
    QString FMsg;
    QString FSendTIme;
    bool FNeedStatus;
    QStringList *FListErrMsg;
    bool FIsVar;
};
