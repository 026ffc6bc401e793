// Loading and saving a dialog's controls by their names against the system parameters, on a
// real data module.
#include "TestDir.h"

#include "../store/DataModuleFixture.h"
#include "store/uDataModule.h"
#include "ui/kit/ParamBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A small settings form: check boxes, the days edit with its tag, a label, a group box holding
// more controls, and buttons outside the bound panel. Every name is a system parameter; the kind of
// control is what the binder goes by, whatever the parameter holds in the program.
struct Form {
    Form()
    {
        auto *layout = new QVBoxLayout(&pnlBase);
        auto add = [&](QWidget *w, const char *name) {
            w->setObjectName(QString::fromLatin1(name));
            layout->addWidget(w);
            return w;
        };
        chkBackup = static_cast<QCheckBox *>(add(new QCheckBox("系统退出时自动备份数据库"), "chkBackupDatabaseExit"));
        chkTray = static_cast<QCheckBox *>(add(new QCheckBox("最小化显示在托盘中"), "chkMinTrayIcon"));
        days = static_cast<QLineEdit *>(add(new QLineEdit("30"), "edtRecordSaveDays"));
        days->setProperty("tag", 30);
        add(new QLabel("天"), "Label1");
        auto *group = static_cast<QGroupBox *>(add(new QGroupBox("更多"), "grpMore"));
        auto *inner = new QVBoxLayout(group);
        auto addIn = [&](QWidget *w, const char *name) {
            w->setObjectName(QString::fromLatin1(name));
            inner->addWidget(w);
            return w;
        };
        radio = static_cast<QRadioButton *>(addIn(new QRadioButton("甲"), "rdoAutoDeleteRecords"));
        spin = static_cast<QSpinBox *>(addIn(new QSpinBox, "spnRunOnWindowStart"));
        spin->setRange(0, 100000);
        spin->setValue(7);
        combo = static_cast<QComboBox *>(addIn(new QComboBox, "cmbAppVersion"));
        combo->addItems({"a", "b", "c"});
        when = static_cast<QDateTimeEdit *>(
            addIn(new QDateTimeEdit(QDateTime({2020, 1, 2}, {3, 4, 5})), "dtpNoticeWebSite"));
        memo = static_cast<QPlainTextEdit *>(addIn(new QPlainTextEdit, "memServiceQQs"));
        add(new QPushButton("确定(&O)"), "suiButton1");
    }
    QWidget pnlBase;
    QCheckBox *chkBackup, *chkTray;
    QLineEdit *days;
    QRadioButton *radio;
    QSpinBox *spin;
    QComboBox *combo;
    QDateTimeEdit *when;
    QPlainTextEdit *memo;
};

class ParamBinder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mod.open()); }
    QString stored(const QString &key)
    {
        return scalar(
            mod.dm->UniConnection1,
            QStringLiteral("select ifnull(max(ParamValue),'<none>') from SystemParams where ParamName='%1'").arg(key));
    }
    ModuleInDir mod;
};

TEST_F(ParamBinder, BindsByNameInChildOrderAndLoadsDefaultsWhenNothingIsStored)
{
    Form f;
    const TParamBinder binder({&f.pnlBase});
    QStringList keys;
    for (const auto &kv : binder.values())
        keys << kv.first;
    // The label, the group box itself, the button and the spin box's own line edit are skipped.
    EXPECT_EQ(keys, QStringList({"BackupDatabaseExit", "MinTrayIcon", "RecordSaveDays", "AutoDeleteRecords",
                                 "RunOnWindowStart", "AppVersion", "NoticeWebSite", "ServiceQQs"}));

    f.chkTray->setChecked(true);
    f.days->setText("5");
    f.memo->setPlainText("old");
    binder.loadParams(*mod.dm);
    EXPECT_FALSE(f.chkTray->isChecked());
    EXPECT_EQ(f.days->text(), "30");  // its tag
    EXPECT_EQ(f.memo->toPlainText(), "");
    EXPECT_EQ(f.spin->value(), 7);  // nothing readable stored: kept
    EXPECT_EQ(f.when->dateTime(), QDateTime({2020, 1, 2}, {3, 4, 5}));
}

TEST_F(ParamBinder, SavesEveryControlAndLoadsItBack)
{
    mod.dm->SetSystemParam("MinTrayIcon", "true");  // not "1": unchecked, saved as "0"
    {
        Form f;
        const TParamBinder binder({&f.pnlBase});
        binder.loadParams(*mod.dm);
        EXPECT_FALSE(f.chkTray->isChecked());
        f.chkBackup->setChecked(true);
        f.days->setText("365");
        f.radio->setChecked(true);
        f.spin->setValue(500);
        f.combo->setCurrentIndex(2);
        f.when->setDateTime(QDateTime({2026, 7, 31}, {23, 59, 58}));
        f.memo->setPlainText("第一行\n第二行");
        ASSERT_NO_THROW(binder.saveParams(*mod.dm));
    }
    const QStringList expected[] = {{"BackupDatabaseExit", "1"},
                                    {"MinTrayIcon", "0"},
                                    {"RecordSaveDays", "365"},
                                    {"AutoDeleteRecords", "1"},
                                    {"RunOnWindowStart", "500"},
                                    {"AppVersion", "2"},
                                    {"NoticeWebSite", "2026-07-31 23:59:58"},
                                    {"ServiceQQs", "第一行\n第二行"}};
    for (const QStringList &kv : expected)
        EXPECT_EQ(stored(kv[0]), kv[1]) << kv[0].toStdString();

    Form g;
    TParamBinder({&g.pnlBase}).loadParams(*mod.dm);
    EXPECT_TRUE(g.chkBackup->isChecked());
    EXPECT_EQ(g.days->text(), "365");
    EXPECT_TRUE(g.radio->isChecked());
    EXPECT_EQ(g.spin->value(), 500);
    EXPECT_EQ(g.combo->currentIndex(), 2);
    EXPECT_EQ(g.when->dateTime(), QDateTime({2026, 7, 31}, {23, 59, 58}));
    EXPECT_EQ(g.memo->toPlainText(), "第一行\n第二行");
}

// A control whose name is no parameter (a typo in a form) is refused where the binder is made.
TEST_F(ParamBinder, RefusesAControlThatNamesNoSystemParameter)
{
    Form f;
    auto *typo = new QCheckBox("托盘", &f.pnlBase);
    typo->setObjectName("chkMinTrayIcons");
    try {
        TParamBinder binder({&f.pnlBase});
        FAIL() << "the unknown name was bound";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("\"chkMinTrayIcons\""), std::string::npos) << e.what();
    }
    // Labels and buttons are no settings: their names are free.
    delete typo;
    f.pnlBase.findChild<QLabel *>("Label1")->setObjectName("lblNoSuchSetting");
    EXPECT_NO_THROW(TParamBinder({&f.pnlBase}));
}

TEST_F(ParamBinder, AFailedWriteIsRaisedWithItsReasonAndNothingIsHalfSaved)
{
    mod.dm->SetSystemParam("MinTrayIcon", "1");
    mod.dm->UniConnection1.execSql(
        "create trigger FailDays before insert on SystemParams "
        "when new.ParamName='RecordSaveDays' begin select raise(abort, 'disk is full'); end");
    Form f;
    const TParamBinder binder({&f.pnlBase});
    binder.loadParams(*mod.dm);
    f.chkBackup->setChecked(true);
    f.chkTray->setChecked(false);
    try {
        binder.saveParams(*mod.dm);
        FAIL() << "the failed write was not reported";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains("disk is full")) << e.message().toStdString();
    }
    EXPECT_EQ(stored("BackupDatabaseExit"), "<none>");
    EXPECT_EQ(stored("MinTrayIcon"), "1");
    EXPECT_FALSE(mod.dm->UniConnection1.inTransaction());

    // Once the cause is gone the same save goes through.
    mod.dm->UniConnection1.execSql("drop trigger FailDays");
    ASSERT_NO_THROW(binder.saveParams(*mod.dm));
    EXPECT_EQ(stored("MinTrayIcon"), "0");
    EXPECT_EQ(stored("RecordSaveDays"), "30");
}

}  // namespace
