#include "ui/send/uSendSmsThread.h"

#include "gateway/uSmsInterface.h"

#include <QEventLoop>

TSendSmsThread::TSendSmsThread(int productindex, const QString &mobiles, const QString &msg,
                               const QString &sendTime, bool needstatus, bool isvar, QStringList *ListErrMsg,
                               QObject *parent)
    : QThread(parent),
      FProductIndex(productindex),
      FMobiles(mobiles),
      FMsg(msg),
      FSendTIme(sendTime),
      FNeedStatus(needstatus),
      FListErrMsg(ListErrMsg),
      FIsVar(isvar)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TSendSmsThread::~TSendSmsThread() = default;

void TSendSmsThread::run()
{
    // The text travels as typed: the gateway client encodes it as UTF-8.
    const QString err = FIsVar ? SmsInterface->SendSmsVar(FProductIndex, FMobiles, FMsg, FSendTIme, FNeedStatus)
                               : SmsInterface->SendSmsNormal(FProductIndex, FMobiles, FMsg, FSendTIme, FNeedStatus);
    FListErrMsg->clear();
    FListErrMsg->append(err);
    // QThread::finished, emitted after this returns, is the batch's end event.
}

QString TSendSmsThread::SendBatch(int productindex, const QString &mobiles, const QString &msg,
                                  const QString &sendTime, bool isvar)
{
    QStringList errors;
    QEventLoop loop;
    auto *thread = new TSendSmsThread(productindex, mobiles, msg, sendTime, false, isvar, &errors);
    // Queued to this thread: the signal cannot be lost even when the batch ends before exec().
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    return errors.join(QString()).trimmed();
}
