// The template library on a real database: groups and templates added, renamed, edited and
// deleted through the dialog, the fixed nodes that cannot be changed, the history of sent texts,
// choosing a template for the send page, and imports from text files and workbook columns.
#include "MainWindowFixture.h"

#include "ui_DlgImportSmsNote.h"
#include "ui_DlgSmsNotes.h"

#include "platform/Workbook.h"
#include "platform/uNimoTextReader.h"
#include "ui/kit/QueryTableModel.h"
#include "ui/notes/uDialogImportSmsNote.h"
#include "ui/notes/uDialogSmsNote.h"
#include "ui/notes/uDialogSmsNotes.h"
#include "ui/send/uFrameSendSms.h"
#include "ui/shell/uFormMain.h"

#include <QAction>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

// The fixture opens the module on its own database, shows the library dialog under a local host
// widget and builds one editor dialog. The tests reach the editor through DlgSmsNote. TearDown
// deletes both dialogs through the globals before the host is destroyed.
class SmsNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed open stops the test and prints the module's error.
        ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
        notes = new TDlgSmsNotes(&host);
        new TDlgSmsNote(&host);
        notes->show();
    }
    void TearDown() override
    {
        delete DlgSmsNote;
        delete DlgSmsNotes;
    }

    Ui::DlgSmsNotes &ui() { return *notes->form(); }
    QTreeWidget *tree() { return ui().treeSmsTypes; }
    // Groups are the children of the second top-level node. The first top-level node is the
    // history of sent texts.
    QTreeWidgetItem *group(int i) { return tree()->topLevelItem(1)->child(i); }
    // Returns the SmsNote text of every row the dialog's query holds, in row order.
    QStringList shownNotes()
    {
        QStringList out;
        for (int r = 0; r < notes->UniQuery1()->rowCount(); ++r)
            out << notes->UniQuery1()->text(r, "SmsNote");
        return out;
    }
    // Returns the history node's text followed by each group name. The group parent's own text is
    // left out, so a fresh library gives a one-element list.
    QStringList treeTexts()
    {
        QStringList out{tree()->topLevelItem(0)->text(0)};
        for (int i = 0; i < tree()->topLevelItem(1)->childCount(); ++i)
            out << group(i)->text(0);
        return out;
    }
    // Answers the next modal dialog (the editor, the name input, the import) with fn.
    template <class Dialog, class F>
    static void answer(Dialog *dialog, F fn)
    {
        // fn must be queued before the click that opens the modal dialog; the click blocks, and
        // the zero timer fires inside that loop. With the dialog as context, the call is dropped
        // if the dialog is destroyed. A failing ASSERT only ends the lambda, so fn is skipped and
        // the failure is recorded.
        QTimer::singleShot(0, dialog, [dialog, fn] {
            ASSERT_TRUE(dialog->isVisible());
            fn(dialog);
        });
    }
    void typeName(const QString &name)
    {
        answer(notes->dlgInput, [name](QInputDialog *d) {
            d->setTextValue(name);
            d->accept();
        });
    }
    void typeNote(const QString &text)
    {
        answer(DlgSmsNote, [text](TDlgSmsNote *d) {
            d->edtNote()->setPlainText(text);
            d->accept();
        });
    }
    bool enabled(QPushButton *b) { return b->isEnabled(); }
    QStringList stored(const QString &sql) { return rows(m.dm->UniConnection1, sql); }

    ModuleInDir m;
    QWidget host;
    TDlgSmsNotes *notes = nullptr;
    // msgs records every message shown and hands out queued answers.
    FakeMessageSink msgs;
    // files answers the file chooser with the path given to choose() and records each request.
    FakeFileDialogs files;
};

// Names and texts with apostrophes go in and come out as typed. The doubled "it''s" stays doubled,
// so quotes are never turned into SQL escapes on the way.
TEST_F(SmsNotes, GroupsAndTemplatesThroughTheDialog)
{
    EXPECT_EQ(treeTexts(), QStringList({"已发送"}));
    EXPECT_EQ(tree()->topLevelItem(1)->text(0), "用语分组");

    typeName("ab'cd");
    ui().btnAddType->click();
    // A new group becomes the current node. It has no rows yet, so only adding and importing are
    // enabled.
    ASSERT_EQ(tree()->currentItem(), group(0));
    EXPECT_TRUE(enabled(ui().btnAddNote) && enabled(ui().btnImport));
    EXPECT_FALSE(enabled(ui().btnEditNote) || enabled(ui().btnDeleteNote));

    typeNote("it's");
    ui().btnAddNote->click();
    typeNote("第二条");
    ui().btnAddNote->click();
    EXPECT_EQ(shownNotes(), QStringList({"it's", "第二条"}));
    EXPECT_EQ(ui().suiDBMemo1->toPlainText(), "第二条");  // on the row just added

    // The first row is selected so the editor opens on "it's", prefilled with the row's current
    // text.
    ui().DBGridEh1->setCurrentIndex(notes->UniQuery1()->index(0, 0));
    QString offered;
    answer(DlgSmsNote, [&offered](TDlgSmsNote *d) {
        offered = d->edtNote()->toPlainText();
        d->edtNote()->setPlainText("it''s");
        d->accept();
    });
    ui().btnEditNote->click();
    EXPECT_EQ(offered, "it's");
    EXPECT_EQ(shownNotes(), QStringList({"it''s", "第二条"}));

    // Only one Cancel is queued. The first delete is refused and both rows stay; the second, with
    // nothing queued, goes through.
    msgs.answer(ui::mrCancel);
    ui().btnDeleteNote->click();
    EXPECT_EQ(shownNotes().size(), 2);
    ui().btnDeleteNote->click();
    EXPECT_EQ(shownNotes(), QStringList({"第二条"}));

    QStringList buttons;
    // The rename input comes prefilled with the group's current name, asks with a fixed label and
    // offers exactly two buttons.
    answer(notes->dlgInput, [&buttons](QInputDialog *d) {
        EXPECT_EQ(d->textValue(), "ab'cd");
        EXPECT_EQ(d->labelText(), "请输入新分组名称：");
        for (const QPushButton *b : d->findChildren<QPushButton *>())
            buttons << b->text();
        d->setTextValue("x'y");
        d->accept();
    });
    ui().btnEditType->click();
    EXPECT_EQ(treeTexts(), QStringList({"已发送", "x'y"}));
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"取消", "确定"}));

    typeName("留下");
    ui().btnAddType->click();
    typeNote("留下的");
    ui().btnAddNote->click();
    // Deleting "x'y" names the group with its quote unchanged. The database check shows that the
    // group and its templates are removed while the other group's template stays.
    tree()->setCurrentItem(group(0));
    ui().btnDeleteType->click();
    EXPECT_EQ(msgs.shown.last().text, "确认要删除分组'x'y'并清除该分类下的所有短信短语吗？");
    EXPECT_EQ(treeTexts(), QStringList({"已发送", "留下"}));
    EXPECT_EQ(stored("select Name from SmsTypes order by ID"), QStringList({"已发送", "留下"}));
    EXPECT_EQ(stored("select SmsNote from SmsNotes"), QStringList({"留下的"}));

    // Shown again, the tree is read anew.
    notes->hide();
    // Showing the dialog again reloads the tree from the store.
    notes->show();
    EXPECT_EQ(treeTexts(), QStringList({"已发送", "留下"}));
}

TEST_F(SmsNotes, TheFixedNodesCanBeLookedAtButNotChanged)
{
    // A template with TypeId 0 belongs to no group; it is inserted directly into the database.
    m.dm->UniConnection1.execSql("insert into SmsNotes (TypeId,SmsNote) values(0,'无分组')");
    for (int node : {0, 1}) {
        tree()->setCurrentItem(tree()->topLevelItem(node));
        for (QPushButton *b : {ui().btnAddNote, ui().btnEditNote, ui().btnDeleteNote, ui().btnImport})
            EXPECT_FALSE(b->isEnabled()) << node;
        msgs.shown.clear();
        // The disabled buttons are bypassed by calling their handlers, because a click on a
        // disabled button does nothing. Each handler, like each group button, only warns.
        notes->btnAddNoteClick();
        ui().btnEditType->click();
        ui().btnDeleteType->click();
        notes->btnImportClick();
        EXPECT_EQ(shownTexts(msgs), QStringList({"请选择所属的分组！", "请选择要修改的分组！", "请选择要删除的分组！",
                                                 "请选择所属的分组！"}));
        // A double-click on them does nothing, not even a warning.
        msgs.shown.clear();
        // The signal is emitted directly to stand for a double-click on the node.
        emit tree()->itemDoubleClicked(tree()->topLevelItem(node), 0);
        EXPECT_TRUE(msgs.shown.isEmpty());
    }
    // After the loop the group parent node is current, and it lists the TypeId 0 row. The tree was
    // not changed.
    EXPECT_EQ(shownNotes(), QStringList({"无分组"}));
    EXPECT_EQ(treeTexts(), QStringList({"已发送"}));

    // A double-click on another node than the selected one renames nothing.
    typeName("组");
    ui().btnAddType->click();
    tree()->setCurrentItem(tree()->topLevelItem(0));
    // The double-clicked group is not the current node, so no name input opens.
    emit tree()->itemDoubleClicked(group(0), 0);
    EXPECT_FALSE(notes->dlgInput->isVisible());
    EXPECT_EQ(treeTexts(), QStringList({"已发送", "组"}));
}

TEST_F(SmsNotes, HistoryAndChoosingATemplate)
{
    // Three records from two users, with one text sent twice. The history lists each distinct text
    // once, from both users.
    m.dm->UniConnection1.execSql("insert into SmsRecords (ID,UserId,SendTime,SmsNote) values"
                                 "(1,1,'2026-01-01 08:00:00','旧的'),(2,2,'2026-02-01 08:00:00','中间'),"
                                 "(3,1,'2026-03-01 08:00:00','旧的')");
    // With the choose button shown, clicking it keeps the current row's text as SelectedNote and
    // accepts the dialog.
    notes->SetShowSelected(true);
    EXPECT_TRUE(ui().btnSelect->isVisible());
    tree()->setCurrentItem(tree()->topLevelItem(0));
    EXPECT_EQ(shownNotes(), QStringList({"旧的", "中间"}));

    ui().DBGridEh1->setCurrentIndex(notes->UniQuery1()->index(1, 0));
    ui().btnSelect->click();
    EXPECT_EQ(notes->SelectedNote(), "中间");
    EXPECT_EQ(notes->result(), QDialog::Accepted);

    // "选择" on an empty list does nothing and the dialog stays.
    notes->show();
    // The group parent node has no templates of its own here, so the list is empty.
    tree()->setCurrentItem(tree()->topLevelItem(1));
    ui().btnSelect->click();
    EXPECT_TRUE(notes->isVisible());

    notes->SetShowSelected(false);
    EXPECT_FALSE(ui().btnSelect->isVisible());
}

// ---- imports

class SmsNotesImport : public SmsNotes {
protected:
    void SetUp() override
    {
        // Every import test starts with a new group created and current, which enables the import
        // button.
        SmsNotes::SetUp();
        typeName("导入");
        ui().btnAddType->click();
    }
    // Runs an import with fn working the import dialog.
    void runImport(const std::function<void(TDlgImportSmsNote *, Ui::DlgImportSmsNote &)> &fn)
    {
        // Runs fn on the import dialog found among notes' children. If fn leaves the dialog open
        // it is rejected, so the click that opened it returns.
        QTimer::singleShot(0, notes, [this, fn] {
            auto *dlg = notes->findChild<TDlgImportSmsNote *>();
            ASSERT_NE(dlg, nullptr);
            fn(dlg, *dlg->form());
            if (dlg->isVisible())
                dlg->reject();
        });
        ui().btnImport->click();
    }
};

class SmsNotesTextImport : public SmsNotesImport, public ::testing::WithParamInterface<const char *> {};

TEST_P(SmsNotesTextImport, EveryEncodingGivesTheSameTemplates)
{
    // Whatever the file's encoding, with or without a byte-order mark, the same three templates
    // come out, and the chooser is asked for text files.
    files.choose(QStringLiteral(FIXTURES_DIR "/") + GetParam());
    runImport([](TDlgImportSmsNote *, Ui::DlgImportSmsNote &f) {
        f.btnSelectFile->click();
        f.suiButton1->click();
    });
    EXPECT_EQ(files.asked.value(0).request.filter, "文本文件(*.txt)");
    EXPECT_EQ(shownNotes(), QStringList({"祝您生日快乐！", "新年好，'朋友'", "中秋快乐"}));
    EXPECT_TRUE(msgs.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, SmsNotesTextImport,
                         ::testing::Values("notes-utf8.txt", "notes-utf8-bom.txt", "notes-utf16le-bom.txt",
                                           "notes-gbk.txt"),
                         [](const auto &info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so the extension and dashes are dropped:
                             // "notes-utf8-bom.txt" becomes "notesutf8bom".
                             QString name = QString::fromLatin1(info.param).section('.', 0, 0);
                             return name.remove('-').toStdString();
                         });

TEST_F(SmsNotesImport, ChosenWorkbookColumnsColumnAfterColumn)
{
    // Column B holds a heading, two texts and a blank cell. Column D holds a heading and two
    // texts, one with spaces around it. Column C has one cell in a later row, and one more cell
    // lies far to the right.
    const QString book = m.dir.file("notes.xlsx");
    {
        wb::WorkbookWriter w(book);
        const int s = w.addWorksheet("用语");
        const char *a[] = {"标题", "甲一", "", "甲三"};
        const char *c[] = {"第三列", "丙一", " 丙二 "};
        for (int r = 0; r < 4; ++r)
            w.writeText(s, 1, r, QString::fromUtf8(a[r]));
        for (int r = 0; r < 3; ++r)
            w.writeText(s, 3, r, QString::fromUtf8(c[r]));
        w.writeText(s, 2, 5, "乙");
        w.writeText(s, 27, 1, "第二十八列");
        ASSERT_TRUE(w.save()) << w.errorText().toStdString();
    }
    QStringList letters;
    // Switches to workbook mode, chooses the file and checks exactly the named columns, recording
    // every label offered.
    const auto pick = [&letters](Ui::DlgImportSmsNote &f, std::initializer_list<const char *> cols) {
        f.optExcel->click();
        EXPECT_TRUE(f.chkFirstRow->isVisible());
        f.btnSelectFile->click();
        letters.clear();
        for (int i = 0; i < f.lstCols->count(); ++i) {
            letters << f.lstCols->item(i)->text();
            const bool wanted = std::find_if(cols.begin(), cols.end(), [&](const char *l) {
                                    return f.lstCols->item(i)->text() == QString::fromUtf8(l);
                                }) != cols.end();
            f.lstCols->item(i)->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
        }
    };
    files.choose(book);
    runImport([&](TDlgImportSmsNote *, Ui::DlgImportSmsNote &f) {
        pick(f, {"B", "D"});
        f.suiButton1->click();
    });
    // The list starts at B, the first written column, and includes every column up to the last
    // written one, empty ones too.
    EXPECT_EQ(letters, QStringList({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
                                    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\"}));
    // By default the first row is skipped as a heading, blank cells are dropped and the spaces
    // around text are trimmed. The checked columns are read one after another.
    EXPECT_EQ(shownNotes(), QStringList({"甲一", "甲三", "丙一", "丙二"}));

    files.choose(book);
    runImport([&](TDlgImportSmsNote *, Ui::DlgImportSmsNote &f) {
        pick(f, {"D", "\\"});
        f.chkFirstRow->click();  // the first row is data too
        f.suiButton1->click();
    });
    // mid(4) skips the four templates from the first import.
    EXPECT_EQ(shownNotes().mid(4), QStringList({"第三列", "丙一", "丙二", "第二十八列"}));
}

// A trigger refuses the third line. The import is all or nothing: one failure message, and no
// template is shown or stored.
TEST_F(SmsNotesImport, AFailingImportSaysSoAndStoresNothing)
{
    files.choose(QStringLiteral(FIXTURES_DIR "/notes-utf8.txt"));
    m.dm->UniConnection1.execSql("create trigger nobad before insert on SmsNotes when new.SmsNote='中秋快乐' "
                                 "begin select raise(abort,'refused'); end");
    runImport([](TDlgImportSmsNote *, Ui::DlgImportSmsNote &f) {
        f.btnSelectFile->click();
        f.suiButton1->click();
    });
    EXPECT_EQ(shownTexts(msgs), QStringList({"操作失败！"}));
    EXPECT_TRUE(shownNotes().isEmpty());
    EXPECT_TRUE(stored("select SmsNote from SmsNotes").isEmpty());
}

// A line too long for the reader is stored cut, and the import says how many were.
TEST_F(SmsNotesImport, LinesCutAreCounted)
{
    const QString path = m.dir.file("long.txt");
    // The long line is 10 characters over the limit. ASCII 'x' keeps the character and byte counts
    // equal.
    writeBytes(path, "短的\n" + QByteArray(TNimoTextReader::kMaxLineChars + 10, 'x') + "\n后面的\n");
    files.choose(path);
    runImport([](TDlgImportSmsNote *, Ui::DlgImportSmsNote &f) {
        f.btnSelectFile->click();
        f.suiButton1->click();
    });
    EXPECT_EQ(shownTexts(msgs), QStringList({"导入成功！3条短信用语被导入，1行过长，已截断"}));
    // SQLite's length counts characters, so the two Chinese lines give 2 and 3, and the cut line
    // gives exactly the limit.
    EXPECT_EQ(stored("select length(SmsNote) from SmsNotes order by ID"),
              QStringList({"2", QString::number(TNimoTextReader::kMaxLineChars), "3"}));
}

TEST(SmsNoteImportDialog, WarningsKeepItOpenAndEveryOkReadsAfresh)
{
    FakeMessageSink msgs;
    FakeFileDialogs files;
    TDlgImportSmsNote dlg;
    Ui::DlgImportSmsNote &f = *dlg.form();
    // OK is pressed with no file, then with a file of only whitespace, then with a missing file.
    // Each time a warning is shown and the dialog stays open.
    dlg.show();
    f.suiButton1->click();
    EXPECT_TRUE(dlg.isVisible());

    TestDir dir;
    writeBytes(dir.file("blank.txt"), "  \r\n\t\r\n");
    files.choose(dir.file("blank.txt"));
    f.btnSelectFile->click();
    f.suiButton1->click();
    EXPECT_TRUE(dlg.isVisible());

    files.choose(dir.file("missing.txt"));
    f.btnSelectFile->click();
    f.suiButton1->click();
    EXPECT_TRUE(dlg.isVisible());

    // The path is chosen before the bad file is written. Choosing it in workbook mode fails to
    // open and leaves the name empty, so the next OK warns again that no file is chosen.
    files.choose(dir.file("empty.xlsx"));
    writeBytes(dir.file("empty.xlsx"), "not a workbook");
    f.optExcel->click();
    f.btnSelectFile->click();
    EXPECT_TRUE(f.edtFileName->text().isEmpty());
    f.suiButton1->click();
    EXPECT_EQ(shownTexts(msgs).mid(0, 3),
              QStringList({"请选择要导入的文件！", "没有找到短信用语！", "无法打开文件！"}));
    EXPECT_TRUE(msgs.shown.value(3).text.startsWith("打开文件失败！"));
    EXPECT_EQ(msgs.shown.value(4).text, "请选择要导入的文件！");

    // Accepted twice on the same file, the list holds the file's texts once.
    f.optText->click();
    files.choose(QStringLiteral(FIXTURES_DIR "/notes-gbk.txt"));
    f.btnSelectFile->click();
    f.suiButton1->click();
    EXPECT_FALSE(dlg.isVisible());
    dlg.show();
    f.suiButton1->click();
    EXPECT_EQ(dlg.ListSmsNote(), QStringList({"祝您生日快乐！", "新年好，'朋友'", "中秋快乐"}));
}

// ---- choosing from the send page

class SmsNotesFromSendPage : public UiWithGateway {};

TEST_F(SmsNotesFromSendPage, TheChosenTemplateBecomesTheTabsWholeText)
{
    auto form = std::make_unique<TFormMain>();
    TFormMain *f = form.get();
    QTimer::singleShot(0, f, [f] { signIn(f->LoginDialog(), "demo", "demo123"); });
    ASSERT_TRUE(form->FormCreate());
    new TDlgSmsNotes(f);
    new TDlgSmsNote(f);
    dm->UniConnection1.execSql("insert into SmsTypes (ID,Name) values(5,'节日')");
    dm->UniConnection1.execSql("insert into SmsNotes (TypeId,SmsNote) values(5,'新年快乐'),(5,'元宵快乐')");

    // The cursor sits inside the existing text to show that the chosen template replaces the whole
    // text rather than being inserted at the cursor.
    QPlainTextEdit *memo = ctl<QPlainTextEdit>(form->FrmSendSms, "edtSmsNoteNormal");
    memo->setPlainText("您好，！");
    QTextCursor c = memo->textCursor();
    c.setPosition(3);
    memo->setTextCursor(c);
    bool chooser = false;
    const auto chooseSecond = [f, &chooser] {
        // Inside the chooser's modal loop, this selects the first group and double-clicks its
        // second row, "元宵快乐". The double-click chooses the row and closes the dialog. chooser
        // records whether the choose button was shown.
        QTimer::singleShot(0, f, [&chooser] {
            Ui::DlgSmsNotes &ui = *DlgSmsNotes->form();
            chooser = ui.btnSelect->isVisible();
            ui.treeSmsTypes->setCurrentItem(ui.treeSmsTypes->topLevelItem(1)->child(0));
            const QModelIndex second = DlgSmsNotes->UniQuery1()->index(1, 0);
            ui.DBGridEh1->setCurrentIndex(second);
            emit ui.DBGridEh1->doubleClicked(second);
        });
    };
    chooseSecond();
    ctl<QPushButton>(form->FrmSendSms, "btnInsertShortSmsNoteNormal")->click();
    EXPECT_TRUE(chooser);
    EXPECT_EQ(memo->toPlainText(), "元宵快乐");

    // The variable tab's text is replaced the same way.
    QPlainTextEdit *varMemo = ctl<QPlainTextEdit>(form->FrmSendSms, "edtSmsNoteVar");
    varMemo->setPlainText("{姓名}您好，");
    varMemo->moveCursor(QTextCursor::End);
    chooser = false;
    chooseSecond();
    ctl<QPushButton>(form->FrmSendSms, "btnInsertShortSmsNoteVar")->click();
    EXPECT_TRUE(chooser);
    EXPECT_EQ(varMemo->toPlainText(), "元宵快乐");

    // From the tool bar the library only manages: no "选择".
    QTimer::singleShot(0, f, [&chooser] {
        chooser = DlgSmsNotes->form()->btnSelect->isVisible();
        DlgSmsNotes->reject();
    });
    ctl<QAction>(form, "actSmsNotes")->trigger();
    EXPECT_FALSE(chooser);
    delete DlgSmsNote;
    delete DlgSmsNotes;
}

}  // namespace
