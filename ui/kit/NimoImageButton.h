// A flat tool-bar button: a picture centred above a caption line, with a raised bevel while the
// mouse is over it and a lowered one while a mouse button is held on it.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>

class QAction;
class QLabel;

// A rename (setObjectName) also renames the caption while the caption is empty or still the old
// name; a caption set by hand stays.
class TNimoImageButton : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE setPicture)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool ShowText READ ShowText WRITE setShowText)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
public:
    enum class Bevel { None, Raised, Lowered };

    explicit TNimoImageButton(QWidget *parent = nullptr);

    QPixmap Picture() const { return m_picture; }
    // Also sizes the button to the picture: its height plus the caption line and 4 pixels.
    void setPicture(const QPixmap &picture);
    QString Text() const;
    void setText(const QString &text);
    bool ShowText() const;
    void setShowText(bool show);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The command behind the button: a click triggers it, and the button is enabled and shown
    // exactly as the action is. The caption stays the button's own.
    void setAction(QAction *action);
    QAction *action() const { return m_action; }

    // In a layout the button asks for its picture's size, with the caption line below.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    Bevel bevel() const { return m_bevel; }
    // Height of the caption line.
    int lineHeight() const;
    QLabel *captionLine() const { return m_label; }
    QLabel *image() const { return m_image; }

signals:
    // The one click event, also for clicks on the picture or the caption line.
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ArrangeControls();
    void setBevel(Bevel bevel);
    void followAction();
    void nameChanged(const QString &name);

    QLabel *m_label;
    QLabel *m_image;
    QPixmap m_picture;
    Bevel m_bevel = Bevel::None;
    bool m_pressed = false;
    int m_tag = 0;
    QString m_name;  // the name before a rename
    QPointer<QAction> m_action;
};
