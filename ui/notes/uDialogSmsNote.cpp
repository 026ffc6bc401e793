/*
 * Builds the single template editor registered as DlgSmsNote; each show the program makes focuses
 * its text with all of it selected.
 */
#include "ui/notes/uDialogSmsNote.h"

#include "ui_DlgSmsNote.h"

#include <QShowEvent>

TDlgSmsNote *DlgSmsNote = nullptr;

TDlgSmsNote::TDlgSmsNote(QWidget *parent)
    : TLongLivedDialog(DlgSmsNote, parent), m_ui(std::make_unique<Ui::DlgSmsNote>())
{
    registerInstance(this);
    m_ui->setupUi(this);
}

TDlgSmsNote::~TDlgSmsNote() = default;

QPlainTextEdit *TDlgSmsNote::edtNote() const
{
    return m_ui->edtNote;
}

void TDlgSmsNote::showEvent(QShowEvent *event)
{
    TDialogBase::showEvent(event);
    // Spontaneous shows, such as restoring a minimized window, leave the caret alone.
    if (!event->spontaneous()) {
        m_ui->edtNote->setFocus();
        m_ui->edtNote->selectAll();
    }
}
