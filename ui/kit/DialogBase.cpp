/*
 * Closes with OK only when FormCloseQuery, run guarded, answers true; if it throws, canClose stays
 * false and the dialog stays open.
 */
#include "ui/kit/DialogBase.h"

#include "ui/kit/Guard.h"

void TDialogBase::done(int r)
{
    if (r == QDialog::Accepted) {
        bool canClose = false;
        ::ui::runGuarded([&] { canClose = FormCloseQuery(); });
        if (!canClose)
            return;
    }
    QDialog::done(r);
}
