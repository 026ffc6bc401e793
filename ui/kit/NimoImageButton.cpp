/*
 * Builds a frame that holds two mouse-transparent labels, a picture and a caption. ArrangeControls
 * places them on every resize, picture change or caption toggle. Hover and press change the frame
 * style through setBevel. A left release inside after a press emits clicked() and then triggers
 * the bound action. The height is the pixmap's height plus the caption line and a 4-pixel border,
 * in both setPicture and sizeHint.
 */
#include "ui/kit/NimoImageButton.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>

TNimoImageButton::TNimoImageButton(QWidget *parent)
    : QFrame(parent), m_label(new QLabel(this)), m_image(new QLabel(this))
{
    setFrameStyle(QFrame::NoFrame);
    setLineWidth(1);
    // The picture decides the height, also inside a layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The button takes every mouse event itself, so the picture and the caption line behave as
    // its face: one click event, one bevel, the button's cursor everywhere.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_image->setAlignment(Qt::AlignCenter);
    m_label->setObjectName(QStringLiteral("caption"));
    m_image->setObjectName(QStringLiteral("picture"));
    // m_name starts empty, so the first rename fills an empty caption; later renames replace the
    // caption only while it still equals the previous name.
    connect(this, &QObject::objectNameChanged, this, &TNimoImageButton::nameChanged);
    ArrangeControls();
}

void TNimoImageButton::nameChanged(const QString &name)
{
    const QString caption = Text();
    // A caption "btnSave" renamed from "btnSave" to "btnOk" becomes "btnOk"; a caption "Save" set
    // by hand is kept.
    if (caption.isEmpty() || caption == m_name)
        setText(name);
    m_name = name;
}

QString TNimoImageButton::Text() const
{
    return m_label->text();
}

void TNimoImageButton::setText(const QString &text)
{
    m_label->setText(text);
    updateGeometry();
}

bool TNimoImageButton::ShowText() const
{
    return !m_label->isHidden();
}

void TNimoImageButton::setShowText(bool show)
{
    m_label->setHidden(!show);
    updateGeometry();
    ArrangeControls();
}

int TNimoImageButton::lineHeight() const
{
    // Chinese captions are drawn with a fallback font taller than the label's own: the line takes
    // what the caption needs, so its glyphs are not cut at the bottom.
    return qMax(m_label->fontMetrics().height(), m_label->minimumSizeHint().height());
}

void TNimoImageButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    m_image->setPixmap(picture);
    if (!picture.isNull())
        resize(width(), picture.height() + (ShowText() ? lineHeight() : 0) + 4);
    updateGeometry();
    ArrangeControls();
}

QSize TNimoImageButton::sizeHint() const
{
    const int line = ShowText() ? lineHeight() : 0;
    // Without a picture the hint keeps the current height, but never less than the caption line
    // plus the border.
    const int h = m_picture.isNull() ? qMax(height(), line + 4) : m_picture.height() + line + 4;
    const int w = qMax(m_picture.width(), ShowText() ? m_label->sizeHint().width() : 0) + 4;
    return {w, h};
}

void TNimoImageButton::setAction(QAction *action)
{
    // Cuts every connection from the old action to this button, so the old action's changes no
    // longer reach it.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (!action)
        return;
    connect(action, &QAction::changed, this, &TNimoImageButton::followAction);
    followAction();
}

void TNimoImageButton::followAction()
{
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
}

void TNimoImageButton::ArrangeControls()
{
    const int w = width();
    const int h = height();
    const int lh = lineHeight();
    // The caption's bottom sits 3 pixels above the bottom edge, and the image fills the space
    // above it, 1 pixel in from each side; the caption is placed even while hidden.
    m_label->setGeometry(1, h - lh - 3, w - 2, lh);
    m_image->setGeometry(1, 1, w - 2, ShowText() ? h - lh - 4 : h - 4);
}

void TNimoImageButton::setBevel(Bevel bevel)
{
    if (m_bevel == bevel)
        return;
    m_bevel = bevel;
    switch (bevel) {
    case Bevel::None:
        setFrameStyle(QFrame::NoFrame);
        break;
    case Bevel::Raised:
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    case Bevel::Lowered:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    }
}

void TNimoImageButton::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    ArrangeControls();
}

void TNimoImageButton::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    setBevel(Bevel::Raised);
}

void TNimoImageButton::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    setBevel(Bevel::None);
}

void TNimoImageButton::mousePressEvent(QMouseEvent *event)
{
    // Any mouse button lowers the bevel, but only the left button makes a click on release.
    m_pressed = true;
    setBevel(Bevel::Lowered);
    event->accept();
}

void TNimoImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool inside = rect().contains(event->position().toPoint());
    // A release outside the button leaves it flat, since the mouse is no longer over it.
    setBevel(inside ? Bevel::Raised : Bevel::None);
    const bool click = m_pressed && inside && event->button() == Qt::LeftButton;
    m_pressed = false;
    event->accept();
    if (click) {
        emit clicked();
        if (m_action)
            m_action->trigger();
    }
}
