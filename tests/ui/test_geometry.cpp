// Every page and dialog under the program's skin, at its smallest size and at 1024x768: no caption,
// button, column heading or date is cut, and no heading shows a field's name in place of a caption.
#include "MainWindowFixture.h"

#include "ui/agent/uDialogSubAccount.h"
#include "ui/customers/uDialogAdSearch.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uDialogCustomerInfo.h"
#include "ui/customers/uDialogImportCustomer.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/kit/Skin.h"
#include "ui/lookup/uDialogQueryMobileCode.h"
#include "ui/notes/uDialogSmsNote.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/prompt/uDialogCustomPrompt.h"
#include "ui/records/uDialogQueryReport.h"
#include "ui/send/uDialogImportMobileNumber.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/settings/uDialogSetting.h"
#include "ui/shell/uDialogAbout.h"
#include "ui/shell/uDialogLogin.h"
#include "ui/shell/uFormMain.h"

#include <QAbstractProxyModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {

bool insideScrolledView(QWidget *w, QWidget *top)
{
    for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea *>(p))
            return true;
    return false;
}

// The captions and buttons of a window that do not fit: narrower or lower than they need, or
// reaching out of a widget that holds them. Widgets inside scrolled views are left out.
QStringList cutCaptions(QWidget *top)
{
    QStringList cut;
    const auto widgets = top->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(top))
            continue;
        QString text;
        QSize need;
        const QFontMetrics fm = w->fontMetrics();
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->text().isEmpty())
                continue;
            text = l->text();
            need = l->minimumSizeHint();
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            text = b->text();
            // The text, not the style's preferred width of a push button.
            need = QSize(fm.boundingRect(QString(text).remove(u'&')).width() + 4, fm.height());
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            text = g->title();
            need = QSize(fm.boundingRect(text).width() + 8, fm.height());
        } else {
            continue;
        }
        if (insideScrolledView(w, top))
            continue;
        if (w->width() < need.width() || w->height() < need.height()) {
            cut << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                       .arg(w->objectName(), text)
                       .arg(w->width())
                       .arg(w->height())
                       .arg(need.width())
                       .arg(need.height());
            continue;
        }
        // Clipped by any widget that holds it.
        QRect r = w->rect();
        for (QWidget *c = w; c != top; c = c->parentWidget()) {
            r.translate(c->pos());
            if (!c->parentWidget()->rect().contains(r)) {
                cut << QStringLiteral("%1 \"%2\" clipped by %3")
                           .arg(w->objectName(), text, c->parentWidget()->objectName());
                break;
            }
        }
    }
    return cut;
}

// Column headings narrower than their caption (with the sort mark where the list is sorted), and
// headings that show a field's name because the column has no caption of its own.
QStringList cutHeadings(QWidget *top)
{
    QStringList cut;
    for (QHeaderView *h : top->findChildren<QHeaderView *>()) {
        if (h->orientation() != Qt::Horizontal || !h->isVisibleTo(top) || !h->model())
            continue;
        const QString view = h->parentWidget() ? h->parentWidget()->objectName() : QString();
        QAbstractItemModel *model = h->model();
        if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
            model = proxy->sourceModel();
        auto *grid = qobject_cast<TQueryTableModel *>(model);
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        const int mark = h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
            if (grid && grid->columnAt(i).title.isEmpty() && !text.isEmpty())
                cut << QStringLiteral("%1 column %2 is headed by its field's name").arg(view, text);
            int need = h->fontMetrics().horizontalAdvance(text) + 2 * margin;
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
                need += mark + margin;
            if (!text.isEmpty() && h->sectionSize(i) < need)
                cut << QStringLiteral("%1 heading \"%2\" %3 < %4").arg(view, text).arg(h->sectionSize(i)).arg(need);
        }
    }
    return cut;
}

// Dates, times and numbers whose text does not fit beside the box's arrows.
QStringList cutEditTexts(QWidget *top)
{
    QStringList cut;
    for (QAbstractSpinBox *box : top->findChildren<QAbstractSpinBox *>()) {
        if (!box->isVisibleTo(top) || insideScrolledView(box, top))
            continue;
        const QLineEdit *edit = box->findChild<QLineEdit *>();
        const QString text = edit->text();
        // A line edit keeps a margin of 2 on either side of its text.
        const int need = edit->fontMetrics().horizontalAdvance(text) + 4;
        if (edit->width() < need)
            cut << QStringLiteral("%1 \"%2\" %3 < %4").arg(box->objectName(), text).arg(edit->width()).arg(need);
    }
    return cut;
}

QString everythingCut(QWidget *top)
{
    return (cutCaptions(top) + cutHeadings(top) + cutEditTexts(top)).join("\n");
}

class Geometry : public UiWithGateway {
protected:
    void SetUp() override
    {
        UiWithGateway::SetUp();
        // Under the program's own skin, as it runs.
        sheet = qApp->styleSheet();
        font = qApp->font();
        ApplySkin(*qApp);
        form = std::make_unique<TFormMain>();
        TFormMain *f = form.get();
        QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
        ASSERT_TRUE(form->FormCreate());
        // The long-lived dialogs, as the program creates them.
        new TDlgAbout(f);
        new TDlgImportMobileNumber(f);
        new TDlgQueryReport(f);
        new TDlgImportCustomer(f);
        new TDlgCustomerFieldDefines(f);
        new TDlgCustomerInfo(f);
        new TDlgAdSearch(f);
        new TDlgSmsNotes(f);
        new TDlgSmsNote(f);
        new TDlgCustomPrompt(f);
        new TDlgQueryMobileCode(f);
        new TDlgSetting(f);
        new TDlgSubAccount(f, f);
        form->show();
    }

    void TearDown() override
    {
        form.reset();
        qApp->setStyleSheet(sheet);
        qApp->setFont(font);
        UiWithGateway::TearDown();
    }

    static void settle()
    {
        // A page that needs more makes the window grow; let it.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QString sheet;
    QFont font;
    std::unique_ptr<TFormMain> form;
};

// The main window on each page and tab: asked for 800x560 it takes that size or, where its
// contents need more, its smallest size, and it fits a screen of 1024x768.
TEST_F(Geometry, EveryPageOfTheMainWindowAtItsSmallestSizeAndAt1024x768)
{
    auto *pages = ctl<QStackedWidget>(form.get(), "nbClient");
    QTabWidget *sendTabs = ctl<QTabWidget>(form->FrmSendSms, "pcSendSms");
    auto *recordTabs = ctl<QTabBar>(form.get(), "suiTabControl1");
    auto *details = ctl<QWidget>(form.get(), "pnlDetail");
    for (const QSize asked : {QSize(800, 560), QSize(1024, 768)}) {
        form->resize(asked);
        settle();
        EXPECT_EQ(form->size(), form->minimumSize().expandedTo(asked));
        for (int p = 0; p < pages->count(); ++p) {
            pages->setCurrentIndex(p);
            QTabBar *tabs = pages->currentWidget()->isAncestorOf(sendTabs)     ? sendTabs->tabBar()
                            : pages->currentWidget()->isAncestorOf(recordTabs) ? recordTabs
                                                                               : nullptr;
            for (int t = 0; t < (tabs ? tabs->count() : 1); ++t) {
                if (tabs)
                    tabs->setCurrentIndex(t);
                settle();
                // The sends' list with its detail list open.
                if (tabs == recordTabs && t == 0 && details->isHidden()) {
                    QTest::mouseClick(ctl<QWidget>(form.get(), "lblShowDetail"), Qt::LeftButton);
                    settle();
                    EXPECT_TRUE(details->isVisibleTo(form.get()));
                }
                EXPECT_EQ(everythingCut(form.get()).toStdString(), "")
                    << asked.width() << "x" << asked.height() << " page " << p << " tab " << t;
                // At its smallest it still fits a screen of 1024x768.
                if (asked.width() < 1024) {
                    EXPECT_LE(form->width(), 1024) << "page " << p;
                    EXPECT_LE(form->height(), 740) << "page " << p;
                }
            }
        }
    }
    // The send buttons are among what was checked.
    pages->setCurrentIndex(1);  // "短信群发"
    for (int t = 0; t < sendTabs->count(); ++t) {
        sendTabs->setCurrentIndex(t);
        settle();
        const char *name = t == 0 ? "btnSendSmsNormal" : "btnSendSmsVar";
        auto *send = ctl<QPushButton>(form.get(), name);
        EXPECT_TRUE(send->isVisibleTo(form.get())) << name;
        EXPECT_TRUE(form->rect().contains(QRect(send->mapTo(form.get(), QPoint()), send->size()))) << name;
    }
}

struct DialogCase {
    const char *name;
    std::function<QDialog *(TFormMain *)> dialog;
};

class DialogGeometry : public Geometry, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogGeometry, NothingIsCutAtItsSmallestSizeNorAt1024x768)
{
    QDialog *dlg = GetParam().dialog(form.get());
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    for (const QSize asked : {QSize(1, 1), QSize(1024, 768)}) {
        dlg->resize(asked);
        settle();
        EXPECT_EQ(everythingCut(dlg).toStdString(), "") << asked.width() << "x" << asked.height();
    }
    dlg->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogGeometry,
    ::testing::Values(
        DialogCase{"Login", [](TFormMain *f) { return static_cast<QDialog *>(f->LoginDialog()); }},
        DialogCase{"About", [](TFormMain *) { return static_cast<QDialog *>(DlgAbout); }},
        DialogCase{"ImportMobileNumber", [](TFormMain *) { return static_cast<QDialog *>(DlgImportMobileNumber); }},
        DialogCase{"QueryReport", [](TFormMain *) { return static_cast<QDialog *>(DlgQueryReport); }},
        DialogCase{"ImportCustomer", [](TFormMain *) { return static_cast<QDialog *>(DlgImportCustomer); }},
        DialogCase{"CustomerFieldDefines", [](TFormMain *) { return static_cast<QDialog *>(DlgCustomerFieldDefines); }},
        DialogCase{"CustomerInfo",
                   [](TFormMain *) {
                       DlgCustomerInfo->ID = -1;
                       return static_cast<QDialog *>(DlgCustomerInfo);
                   }},
        DialogCase{"AdSearch", [](TFormMain *) { return static_cast<QDialog *>(DlgAdSearch); }},
        DialogCase{"SmsNotes", [](TFormMain *) { return static_cast<QDialog *>(DlgSmsNotes); }},
        DialogCase{"SmsNote", [](TFormMain *) { return static_cast<QDialog *>(DlgSmsNote); }},
        DialogCase{"CustomPrompt", [](TFormMain *) { return static_cast<QDialog *>(DlgCustomPrompt); }},
        DialogCase{"QueryMobileCode", [](TFormMain *) { return static_cast<QDialog *>(DlgQueryMobileCode); }},
        DialogCase{"Setting", [](TFormMain *) { return static_cast<QDialog *>(DlgSetting); }},
        DialogCase{"SubAccount", [](TFormMain *) { return static_cast<QDialog *>(DlgSubAccount); }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
