/*
 * The lucky-draw page. While a draw runs, a timer cycles the imported numbers through the display.
 * Stopping ends the draw and picks the winners with a seeded partial shuffle. m_count above zero
 * is the in-progress state: btnDoClick sets it, FinishDraw clears it, and the show and hide events
 * restart or stop the timer from it.
 */
#include "ui/luckdraw/uFrameLuckDraw.h"

#include "ui_FrmLuckDraw.h"

#include "platform/FileWrite.h"
#include "platform/Gbk.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"

#include <QDateTime>
#include <QMenu>
#include <QRandomGenerator>
#include <QTimer>

#include <numeric>
#include <vector>

TFrmLuckDraw::TFrmLuckDraw(ILuckDrawHost *host, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmLuckDraw>()), m_host(host)
{
    m_ui->setupUi(this);
    m_ui->pnlDone->setVisible(false);
    ::ui::allowDigitsOnly(m_ui->edtCount);

    // The display moves on from the event loop: the window stays responsive and nothing runs
    // once the page is gone.
    m_roll = new QTimer(this);
    m_roll->setInterval(kRollIntervalMs);
    connect(m_roll, &QTimer::timeout, this, ::ui::guarded(this, &TFrmLuckDraw::RollOnce));

    ::ui::connectClicks(this, {
                                  {m_ui->btnImportNumbers, &TFrmLuckDraw::btnImportNumbersClick},
                                  {m_ui->btnDo, &TFrmLuckDraw::btnDoClick},
                                  {m_ui->btnStop, &TFrmLuckDraw::btnStopClick},
                                  {m_ui->btnSave, &TFrmLuckDraw::btnSaveClick},
                              });

    auto *menu = new QMenu(this);
    QAction *mnuSave = menu->addAction(QStringLiteral("保存"));
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    connect(mnuSave, &QAction::triggered, this, ::ui::guarded(this, &TFrmLuckDraw::btnSaveClick));
    connect(m_ui->edtResult, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) { menu->popup(m_ui->edtResult->mapToGlobal(pos)); });
}

TFrmLuckDraw::~TFrmLuckDraw() = default;

bool TFrmLuckDraw::Rolling() const
{
    return m_count > 0;
}

bool TFrmLuckDraw::DisplayMoving() const
{
    return m_roll->isActive();
}

QStringList TFrmLuckDraw::DrawWinners(const QStringList &lines, int n, quint64 seed)
{
    // Drawing a position and drawing again when it was drawn before is the same as drawing from
    // the positions left: a partial shuffle does that in one pass, whatever n is.
    QRandomGenerator random(seed);
    // Example with lines a,b,c,d and n = 2. At i = 0, j falls in [0,4); with j = 2, the swap gives
    // positions 2,1,0,3 and c wins. At i = 1, j falls in [1,4); with j = 3, the positions become
    // 2,3,0,1 and d wins.
    std::vector<qsizetype> positions(size_t(lines.size()));
    std::iota(positions.begin(), positions.end(), 0);
    QStringList winners;
    // An n above the number of lines is clamped, and an n of zero or less draws nobody.
    const qsizetype count = std::min<qsizetype>(n, lines.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype j = i + qsizetype(random.bounded(quint64(lines.size() - i)));
        std::swap(positions[size_t(i)], positions[size_t(j)]);
        winners << lines.at(positions[size_t(i)]);
    }
    return winners;
}

void TFrmLuckDraw::btnImportNumbersClick()
{
    // Works on a copy, so a cancelled import leaves m_numbers as it was.
    QStringList lines = m_numbers;
    if (!m_host->ImportMobileNumbers(lines))
        return;
    // The page is redrawn before the wait cursor and the possibly long setPlainText.
    repaint();
    WaitCursor wait;
    m_numbers = lines;
    m_ui->edtNumbers->setPlainText(m_numbers.join(QLatin1Char('\n')));
    // The result panel is hidden because it belongs to the previous list.
    m_ui->pnlDone->setVisible(false);
}

void TFrmLuckDraw::LockPage(bool locked)
{
    m_ui->edtCount->setEnabled(!locked);
    m_ui->btnImportNumbers->setEnabled(!locked);
    m_ui->btnDo->setVisible(!locked);
    m_ui->btnStop->setVisible(locked);
}

void TFrmLuckDraw::btnDoClick()
{
    FStopped = false;
    if (m_numbers.isEmpty()) {
        MsgInfo(QStringLiteral("请导入要抽奖的手机号码！"));
        return;
    }
    bool ok = false;
    int n = m_ui->edtCount->text().toInt(&ok);
    // Text that is not a number counts as 0 and gets the count prompt.
    if (!ok)
        n = 0;
    if (n <= 0) {
        MsgInfo(QStringLiteral("请设定中奖号码个数！"));
        m_ui->edtCount->setFocus();
        return;
    }
    QFont font = m_ui->lblNumberShow->font();
    font.setPointSize(24);
    m_ui->lblNumberShow->setFont(font);
    LockPage(true);
    // The count must be below the number of lines: with 5 numbers, a count of 5 is refused and the
    // page is unlocked again.
    if (n >= m_numbers.size()) {
        MsgInfo(QStringLiteral("中奖号码个数必须小于导入的号码个数！"));
        LockPage(false);
        m_ui->edtCount->setFocus();
        return;
    }
    m_ui->pnlDone->setVisible(true);
    m_ui->lblStatus->setText(QStringLiteral("抽奖进行中..."));
    m_count = n;
    m_rollLine = 0;
    // Shows the first number at once instead of after the first interval.
    RollOnce();
    m_roll->start();
}

void TFrmLuckDraw::RollOnce()
{
    if (m_numbers.isEmpty())
        return;
    // Wraps to the first line after the last one.
    if (m_rollLine >= m_numbers.size())
        m_rollLine = 0;
    m_ui->lblNumberShow->setText(m_numbers.at(m_rollLine));
    ++m_rollLine;
}

void TFrmLuckDraw::btnStopClick()
{
    FStopped = true;
    // Only a draw under way is finished, so a second stop does nothing.
    if (Rolling())
        FinishDraw();
}

void TFrmLuckDraw::FinishDraw()
{
    m_roll->stop();
    const int n = m_count;
    // Cleared before drawing, so Rolling is false from here on and showEvent won't restart the
    // timer.
    m_count = 0;
    // Unlocks the page on every way out of this method, including an exception from the draw.
    struct Unlock {
        TFrmLuckDraw *frame;
        ~Unlock() { frame->LockPage(false); }
    } unlock{this};
    // The winners owe nothing to the number on display when the user stopped.
    const quint64 seed = quint64(QDateTime::currentMSecsSinceEpoch()) ^ quint64(quintptr(this));
    m_ui->edtResult->setPlainText(DrawWinners(m_numbers, n, seed).join(QLatin1Char(',')));
    m_ui->lblStatus->setText(QStringLiteral("抽奖结束"));
}

void TFrmLuckDraw::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A window that closed or went to the tray stops the display; it goes on when shown again.
    if (!window()->isVisible())
        m_roll->stop();
}

void TFrmLuckDraw::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Rolling())
        m_roll->start();
}

void TFrmLuckDraw::btnSaveClick()
{
    ::ui::FileDialogRequest request;
    request.title = QStringLiteral("保存中奖号码到文件...");
    request.fileName = QStringLiteral("中奖号码.txt");
    request.filter = QStringLiteral("文本文件(*.txt)");
    request.defaultSuffix = QStringLiteral("txt");
    const QString file = ::ui::fileDialogs().getSaveFileName(this, request);
    if (file.isEmpty())
        return;
    QByteArray bytes;
    const QStringList lines = m_ui->edtResult->toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        bytes += gbk::encode(line) + "\r\n";
    const QString reason = fileio::saveWhole(file, bytes);
    if (!reason.isEmpty())
        MsgErr(QStringLiteral("保存文件失败！>>") + reason);
}
