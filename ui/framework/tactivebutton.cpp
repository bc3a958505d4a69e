/*
 * Implements picture buttons that paint one of up to eight pixmaps, chosen by pictureSet
 * (unchecked or checked) and look (four looks). Enter, leave, press, release and enable changes
 * update m_hover and m_down, then repaint. A repeating timer started on enter rechecks whether the
 * cursor is still over the button. The radio variant makes a click always check, and unchecks
 * siblings in the same group from its toggled signal.
 */
#include "tactivebutton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace varelo::ui {

namespace {
// Milliseconds between hover rechecks while the cursor is inside.
constexpr int kHoverInterval = 168;

// Look's enumerators run Normal, MouseIn, MouseDown, Disabled, so each indexes the second
// dimension of m_pics directly; Disabled is 3.
int index(TActiveButton::Look look)
{
    return int(look);
}
} // namespace

TActiveButton::TActiveButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // A blank caption draws nothing, because paintEvent trims the text before drawing it.
    setText(QStringLiteral(" "));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_hoverTimer.setInterval(kHoverInterval);
    connect(&m_hoverTimer, &QTimer::timeout, this, &TActiveButton::checkHover);
}

void TActiveButton::setPicture(int set, Look look, const QPixmap &p)
{
    m_pics[set][index(look)] = p;
    // Under auto size, only the unchecked normal picture sets the control's size; a null pixmap
    // leaves the size alone.
    if (m_autoSize && set == 0 && look == Look::Normal && !p.isNull())
        setFixedSize(p.deviceIndependentSize().toSize());
    update();
}

void TActiveButton::setPicNormal(const QPixmap &p)
{
    setPicture(0, Look::Normal, p);
}

void TActiveButton::setPicOnMouseIn(const QPixmap &p)
{
    setPicture(0, Look::MouseIn, p);
}

void TActiveButton::setPicOnMouseDown(const QPixmap &p)
{
    setPicture(0, Look::MouseDown, p);
}

void TActiveButton::setPicDisabled(const QPixmap &p)
{
    setPicture(0, Look::Disabled, p);
}

void TActiveButton::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && !m_pics[0][0].isNull())
        setFixedSize(m_pics[0][0].deviceIndependentSize().toSize());
}

void TActiveButton::setTransparent(bool on)
{
    setAttribute(Qt::WA_TranslucentBackground, on);
    setAutoFillBackground(!on);
}

TActiveButton::Look TActiveButton::look() const
{
    const int set = pictureSet();
    // Disabled overrides everything else, and pressed beats hover. Pressed and hover each fall
    // back to Normal when the current set lacks that picture, so a button with only a normal
    // picture never changes its look while enabled.
    if (!isEnabled())
        return Look::Disabled;
    if (m_down && !m_pics[set][index(Look::MouseDown)].isNull())
        return Look::MouseDown;
    if (m_hover && !m_pics[set][index(Look::MouseIn)].isNull())
        return Look::MouseIn;
    return Look::Normal;
}

QPixmap TActiveButton::currentPicture() const
{
    const int set = pictureSet();
    const Look l = look();
    // A disabled button without a disabled picture shows the set's normal picture instead.
    if (l == Look::Disabled && m_pics[set][index(Look::Disabled)].isNull())
        return m_pics[set][0];
    return m_pics[set][index(l)];
}

QSize TActiveButton::sizeHint() const
{
    if (!m_pics[0][0].isNull())
        return m_pics[0][0].deviceIndependentSize().toSize();
    // Without an unchecked normal picture, the hint is 75x25.
    return {75, 25};
}

void TActiveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pic = currentPicture();
    // The picture is stretched over the whole control, whatever its own size.
    if (!pic.isNull())
        p.drawPixmap(rect(), pic);
    const QString caption = text();
    // The pen uses the palette's button text colour for the enabled or the disabled group.
    if (!caption.trimmed().isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
}

void TActiveButton::setHover(bool on)
{
    if (m_hover == on)
        return;
    m_hover = on;
    update();
}

void TActiveButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (!isEnabled())
        return;
    setHover(true);
    // Polling starts only for an enabled button; checkHover stops it once the cursor is gone.
    m_hoverTimer.start();
}

void TActiveButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    checkHover();
}

void TActiveButton::checkHover()
{
    // The leave event can be lost when the cursor moves fast onto another window; the timer
    // notices that too.
    if (rect().contains(mapFromGlobal(QCursor::pos())) && isVisible() && underMouse())
        return;
    // The cursor is elsewhere or the button is hidden, so polling stops and the hover look is
    // dropped.
    m_hoverTimer.stop();
    setHover(false);
}

void TActiveButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_down = true;
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

void TActiveButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_down = false;
        // After a release, the hover look follows whether the release happened inside the button.
        setHover(rect().contains(event->position().toPoint()));
        update();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void TActiveButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Disabling clears the hover and pressed states and stops polling, so re-enabling
            // shows Normal until the cursor enters again.
            m_hover = m_down = false;
            m_hoverTimer.stop();
        }
        update();
    }
}

TActiveCheckBox::TActiveCheckBox(QWidget *parent)
    : TActiveButton(parent)
{
    setCheckable(true);
}

TActiveRadioButton::TActiveRadioButton(QWidget *parent)
    : TActiveCheckBox(parent)
{
    // Qt's own exclusivity is off; exclusivity comes from the group index among direct siblings
    // instead.
    setAutoExclusive(false);
    // toggled, not checkStateSet: a click changes the state with the refresh hooks blocked.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            uncheckSiblings();
    });
}

// Clicking a checked radio keeps it checked instead of toggling it off.
void TActiveRadioButton::nextCheckState()
{
    setChecked(true);
}

void TActiveRadioButton::uncheckSiblings()
{
    if (!parentWidget())
        return;
    // Only direct children of the parent are searched, so radios in a nested frame stay separate
    // even with the same group index.
    const auto siblings =
        parentWidget()->findChildren<TActiveRadioButton *>(Qt::FindDirectChildrenOnly);
    for (TActiveRadioButton *b : siblings) {
        // A sibling's setChecked(false) emits toggled(false), which does not recurse, because only
        // a true value unchecks others.
        if (b != this && b->groupIndex() == m_groupIndex && b->isChecked())
            b->setChecked(false);
    }
}

} // namespace varelo::ui
