// The send page under load, each against a reference for the same work in the same run:
//  - a normal send of 1,000,000 numbers in batches of 50,000 to the gateway simulator, from the click
//    to the summary, against inserting the 1,000,000 detail rows with one prepared statement, then
//    posting the same 20 request bodies with bare libcurl and marking each batch's rows by ID range
//    in the commits the send makes, both into an empty history; the same send into
//    a history of 10,000,000 detail rows against the send into an empty one; the peak memory of
//    the send alone (the high-water mark is reset before each send, so building a history does not
//    count); and the memory the program still holds after three sends above what it held after one;
//  - the same for a send of 10,000 numbers (one batch), where what a send costs whatever its size
//    (opening its connection, the balance queries) shows;
//  - pasting a 15 MB text with 1,000,000 numbers into the number list until the counter shows them,
//    against the floor of finding those numbers (NumberFloor.h) in the same text.
#include "BenchHistory.h"
#include "BenchRatio.h"
#include "NumberFloor.h"

#include "gateway/uSmsInterface.h"
#include "store/uDataModule.h"
#include "tools/gateway-sim/GatewaySimulator.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/send/uNumberListModel.h"
#include "ui/shell/uDialogLogin.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kNumbers = 1000000;
constexpr int kBatch = 50000;
constexpr int kSmallSend = 10000;

class SilentSink : public ui::MessageSink {
public:
    int showMessage(const QString &text, const QString &, QMessageBox::Icon, int) override
    {
        if (!text.startsWith(QStringLiteral("发送完成！")))
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        last = text;
        return ui::mrOk;
    }
    QString last;
};

class BenchHost : public ISendSmsHost {
public:
    void UpdateStatusBar() override {}
    void RefreshBalance() override {}
    void ShowSendPage() override {}
};

// Everything the send page needs, set up once: a database, the simulator, a signed-in client.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;
    GatewaySimulator sim;
    std::unique_ptr<TSmsInterface> gateway;
    SilentSink sink;
    BenchHost host;
    std::unique_ptr<TFrmSendSms> frm;
    QStringList numbers;
    QHash<int, QList<QByteArray>> bodies;  // the request bodies of the last send of each size, for the reference

    World()
    {
        dm = std::make_unique<TDataModule1>(dir.path());
        DataModule1 = dm.get();
        if (!dm->DataModuleCreate())
            qFatal("database: %s", qPrintable(dm->OpenError()));
        dm->UserId = 1;
        dm->setSmsSendNumberCountNormal(kBatch);
        sim.start();
        sim.addAccount("bench", "bench123");
        sim.addProduct("bench", "1001", "行业短信", 1000000000LL);
        gateway = std::make_unique<TSmsInterface>(dir.path());
        SmsInterface = gateway.get();
        SmsInterface->setRequestPaths(RequestPathsOf(*dm));
        if (!SmsInterface->Login("bench", "bench123", sim.baseUrl()).isEmpty())
            qFatal("sign-in failed");
        ui::setMessageSink(&sink);
        frm = std::make_unique<TFrmSendSms>(&host);
        frm->resize(1000, 700);
        frm->show();
        frm->InitUserDatas();
        numbers.reserve(kNumbers);
        for (int i = 0; i < kNumbers; ++i)
            numbers.append(QString::number(benchhistory::customerNumber(i)));
    }

    // Puts a fresh copy of a history of `rows` detail rows under the open page.
    void useHistory(qint64 rows)
    {
        dm->DataModuleDestroy();
        benchhistory::copyHistory(rows, dir.path());
        if (!dm->DataModuleCreate())
            qFatal("database: %s", qPrintable(dm->OpenError()));
        dm->UserId = 1;
        dm->setSmsSendNumberCountNormal(kBatch);
    }
};

std::unique_ptr<World> g_world;

World &world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

// A line of /proc/self/status in MB: "VmHWM" (the high-water mark) or "VmRSS" (resident now).
double statusMb(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Sets the high-water mark to what is resident now, so that the next reading is the peak of what
// runs in between.
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        qFatal("cannot reset the peak memory through /proc/self/clear_refs");
}

double g_sendPeakMb = 0;
// Resident memory after each 1,000,000-number send into an empty history, the page idle again.
QList<double> g_heldAfterSendMb;

// Arguments: the numbers sent, the detail rows of the history.
void BM_SendFromClick(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    QList<QByteArray> &bodies = w.bodies[count];
    auto *note = w.frm->findChild<QPlainTextEdit *>(QStringLiteral("edtSmsNoteNormal"));
    auto *sendButton = w.frm->findChild<QPushButton *>(QStringLiteral("btnSendSmsNormal"));
    for (auto _ : state) {
        state.PauseTiming();
        w.useHistory(state.range(1));
        w.sim.clearRequests();
        w.frm->NumberList()->setLines(w.numbers.mid(0, count));
        note->setPlainText(QStringLiteral("【测试】您好，本周六全场八折，欢迎光临！"));
        // The peak is the send's own: what building the history (in this process, on a first run)
        // and reopening the file left free goes back first, as the idle program has given back
        // what its last big job freed, and the high-water mark starts from there.
        malloc_trim(0);
        resetPeakMemory();
        state.ResumeTiming();
        sendButton->click();
        // The batches run on a worker; the send has ended when the page says so.
        while (w.frm->IsSending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        g_sendPeakMb = qMax(g_sendPeakMb, statusMb("VmHWM"));
        if (!w.sink.last.startsWith(QStringLiteral("发送完成！")) || !w.sink.last.contains(QStringLiteral("失败0条"))) {
            std::fprintf(stderr, "send failed: %s\n",
                         qPrintable(QString(w.sink.last).replace(QLatin1Char('\r'), QLatin1Char(' '))));
            state.SkipWithError("send failed");
            break;
        }
        bodies.clear();
        for (const auto &r : w.sim.requests())
            if (r.path == QLatin1String(GatewaySimulator::kSendNormal))
                bodies.append(r.body);
        w.sim.clearRequests();
        // What the idle page holds (the bodies kept above are alike after every send): whatever the
        // send left posted runs first, as it would in the program's event loop.
        QCoreApplication::processEvents();
        if (count == kNumbers && state.range(1) == 0)
            g_heldAfterSendMb.append(statusMb("VmRSS"));
        state.ResumeTiming();
    }
    state.counters["requests"] = double(bodies.size());
    state.counters["peak_MB"] = g_sendPeakMb;
}

size_t discard(char *, size_t size, size_t n, void *)
{
    return size * n;
}

// One bare libcurl post of a body.
void post(const QByteArray &url, const QByteArray &body)
{
    CURL *h = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    if (curl_easy_perform(h) != CURLE_OK)
        std::fprintf(stderr, "post failed\n");
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
}

// The raw floor of the durable work: the detail rows with one prepared statement, then the same
// bare libcurl posts, each batch's rows marked by ID range in the commits the send makes (the first
// batch's in-doubt mark alone, then one commit per answer holding its mark and the next batch's).
// Argument: the numbers sent.
void BM_ReferenceCurlAndInsert(benchmark::State &state)
{
    World &w = world();
    const int count = int(state.range(0));
    const QList<QByteArray> &bodies = w.bodies[count];
    if (bodies.isEmpty()) {
        state.SkipWithError("no send of that size ran before");
        return;
    }
    const QByteArray url = (w.sim.baseUrl() + QLatin1String(GatewaySimulator::kSendNormal)).toUtf8();
    const QString now = QStringLiteral("2026-01-01 00:00:00");
    for (auto _ : state) {
        state.PauseTiming();
        w.useHistory(0);
        state.ResumeTiming();
        db::Connection &c = w.dm->UniConnection1;
        {
            db::Transaction t(c);
            db::Query ins(&c);
            ins.prepare(QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                       "SmsNote) values(?,?,0,1,?,'')"));
            for (int i = 0; i < count; ++i) {
                ins.bindInt(1, 0);
                ins.bindText(2, now);
                ins.bindText(3, w.numbers.at(i));
                ins.exec();
            }
            ins.close();
            t.commit();
        }
        const qint64 firstId = c.lastInsertRowId() - count + 1;
        db::Query inDoubt(&c);
        inDoubt.prepare(QStringLiteral("update SmsRecordDetails set Success=2,SendTime=? where ID between ? and ?"));
        db::Query answered(&c);
        answered.prepare(QStringLiteral("update SmsRecordDetails set Success=1 where ID between ? and ?"));
        const auto mark = [&](db::Query &q, int batch) {
            const qint64 first = firstId + qint64(batch) * kBatch;
            int k = 1;
            if (&q == &inDoubt)
                q.bindText(k++, now);
            q.bindInt(k++, first);
            q.bindInt(k, qMin(first + kBatch, firstId + count) - 1);
            q.exec();
        };
        const int batches = int(bodies.size());
        {
            db::Transaction t(c);
            mark(inDoubt, 0);
            t.commit();
        }
        for (int b = 0; b < batches; ++b) {
            post(url, bodies.at(b));
            db::Transaction t(c);
            mark(answered, b);
            if (b + 1 < batches)
                mark(inDoubt, b + 1);
            t.commit();
        }
    }
    state.counters["requests"] = double(bodies.size());
}

const QString &pasteText()
{
    // About 15 MB: a million distinct numbers, one per line with some text around many of them.
    static const QString t = [] {
        static const char *const tails[] = {"\r\n", "\r\n", " 张三\r\n", "\t客户\r\n", ",\r\n", "  \r\n"};
        QString s;
        s.reserve(kNumbers * 16);
        for (int i = 0; i < kNumbers; ++i) {
            s += QString::number(13000000000LL + (qint64(i) * 7919) % 1000000000LL);
            s += QLatin1String(tails[i % 6]);
        }
        return s;
    }();
    return t;
}

void BM_PasteUntilCounted(benchmark::State &state)
{
    World &w = world();
    const QString expected = QStringLiteral("共%1个号码").arg(kNumbers);
    QApplication::clipboard()->setText(pasteText());
    auto *paste = w.frm->findChild<QAction *>(QStringLiteral("mnuPasteNumbers"));
    auto *count = w.frm->findChild<QLabel *>(QStringLiteral("lblCostCountNormal"));
    for (auto _ : state) {
        state.PauseTiming();
        w.frm->NumberList()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        paste->trigger();
        QCoreApplication::processEvents();  // the list lays out and paints its visible lines
        if (!count->text().startsWith(expected)) {
            state.SkipWithError("numbers missing");
            break;
        }
    }
    state.counters["bytes_MB"] = double(pasteText().size()) * 2 / 1e6;
    // The list must hold the floor's numbers in the floor's order, or the ratio compares nothing
    // (checked after the first paste).
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    const QString &t = pasteText();
    const numberfloor::Numbers floor =
        numberfloor::distinctNumbers(reinterpret_cast<const char16_t *>(t.constData()), size_t(t.size()));
    const QStringList &lines = w.frm->NumberList()->lines();
    bool same = lines.size() == qsizetype(floor.size());
    for (qsizetype i = 0; same && i < lines.size(); ++i)
        same = QStringView(lines[i]) == QStringView(floor.at(size_t(i)), qsizetype(numberfloor::kLength));
    if (!same)
        state.SkipWithError("the paste and its floor find different numbers");
}

// The floor of the paste's work (NumberFloor.h): one scan of the text's UTF-16 units, a hash set
// of the numbers and each distinct number's text copied to one buffer.
void BM_ReferenceFilter(benchmark::State &state)
{
    const QString &t = pasteText();
    for (auto _ : state) {
        numberfloor::Numbers numbers =
            numberfloor::distinctNumbers(reinterpret_cast<const char16_t *>(t.constData()), size_t(t.size()));
        if (numbers.size() != size_t(kNumbers)) {
            state.SkipWithError("numbers missing");
            break;
        }
        state.PauseTiming();
        numbers = numberfloor::Numbers();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_SendFromClick)
    ->Args({kNumbers, 0})
    ->Args({kNumbers, 10000000})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SendFromClick)
    ->Args({kSmallSend, 0})
    ->Iterations(1)
    ->Repetitions(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReferenceCurlAndInsert)
    ->Arg(kNumbers)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReferenceCurlAndInsert)
    ->Arg(kSmallSend)
    ->Iterations(1)
    ->Repetitions(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Single pastes, each side's best counting: a slow spell of the machine spoils a paste, not the figure.
BENCHMARK(BM_PasteUntilCounted)->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFilter)->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // The program's own allocator settings, as its main sets them.
    ui::limitAllocatorArenas();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status =
        benchratio::runAndReport(argc, argv,
                                 {{"send", "BM_SendFromClick/1000000/0", "BM_ReferenceCurlAndInsert/1000000", 1.5},
                                  {"send_into_10M_history", "BM_SendFromClick/1000000/10000000",
                                   "BM_SendFromClick/1000000/0", 1.3},
                                  {"send_10000", "BM_SendFromClick/10000/0", "BM_ReferenceCurlAndInsert/10000", 1.5},
                                  {"paste", "BM_PasteUntilCounted", "BM_ReferenceFilter", 2.0}});
    if (g_sendPeakMb > 0) {
        std::printf("peak memory of the send: %.0f MB (limit 400)\n", g_sendPeakMb);
        if (g_sendPeakMb >= 400)
            status = 1;
    }
    // The three sends are alike: what the third leaves beyond the first is memory kept, not given back.
    if (g_heldAfterSendMb.size() >= 3) {
        const double held = g_heldAfterSendMb.at(2) - g_heldAfterSendMb.at(0);
        std::printf("memory held after three 1,000,000-number sends: %.0f MB above after one (limit 20 MB)\n", held);
        if (held >= 20)
            status = 1;
    }
    std::fflush(stdout);
    // The page goes before the application object.
    if (g_world)
        ui::setMessageSink(nullptr);
    g_world.reset();
    curl_global_cleanup();
    return status;
}
