/*
 * Shows a small frameless dialog, centred on the primary screen, and puts the copy's progress text
 * in its lower label. begin must come first: it publishes the window through FormUpdate, resets
 * the text and the paint timer, and paints once. setPrompt keeps each text but repaints at most
 * every 40 ms. end shows the last text, closes, and clears FormUpdate.
 */
#include "ui/shell/uFormUpdate.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TFormUpdate *FormUpdate = nullptr;

TFormUpdate::TFormUpdate(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), Label1(new QLabel(this)), lblPrompt(new QLabel(this))
{
    setObjectName(QStringLiteral("FormUpdate"));
    setWindowTitle(QStringLiteral("更新数据..."));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("正在更新数据，请稍候..."));
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setText(QStringLiteral("---"));
    lblPrompt->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 1, Qt::AlignCenter);
    layout->addWidget(lblPrompt, 0, Qt::AlignHCenter | Qt::AlignBottom);
    setFixedSize(320, 110);
}

void TFormUpdate::begin()
{
    FormUpdate = this;
    lblPrompt->setText(QStringLiteral("---"));
    m_prompt.clear();
    // An invalid timer makes the next processEvents paint at once.
    m_painted.invalidate();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    QCoreApplication::processEvents();
}

void TFormUpdate::setPrompt(const QString &text)
{
    m_prompt = text;
    processEvents();
}

void TFormUpdate::processEvents()
{
    // Called for every copied row: painting a few times a second is enough and keeps the copy fast.
    if (m_painted.isValid() && m_painted.elapsed() < 40)
        return;
    // With a row every 10 ms, calls at 0, 10, 20, 30 and 40 ms paint only at 0 and 40.
    lblPrompt->setText(m_prompt.isEmpty() ? QStringLiteral("---") : m_prompt);
    QCoreApplication::processEvents();
    m_painted.start();
}

void TFormUpdate::end()
{
    // The throttle may have kept the last text from being painted.
    if (!m_prompt.isEmpty())
        lblPrompt->setText(m_prompt);
    m_painted.invalidate();
    close();
    // Cleared only while it still points here.
    if (FormUpdate == this)
        FormUpdate = nullptr;
}
