/*
 * Builds the frameless start-up window: a picture label covering the whole 600×400 area, with
 * plain-text labels placed at fixed offsets over it. The labels are first translated through the
 * catalogue and then given the product texts passed in. Three triggers end in Dismiss: the
 * single-shot timer started in the constructor, Escape, and a left-button release on the picture
 * seen through an event filter. Dismiss records the result once and emits dismissed; hiding is
 * left to the caller. The background is translucent only where DesktopComposites says the desktop
 * composes, which on X11 is asked of libxcb through symbols looked up at run time.
 */
#include "gui/splash_window.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/i18n/message_catalogue.h"
#include "core/util/text.h"
#include "gui/widget_component.h"
#include "gui/window_fonts.h"

namespace tessar {

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kDismissAfterMs = 5000;
// The result Dismiss records; ModalResult stays 0 until then.
constexpr int kCancel = 2;
// The platform's clCream.
const QColor kCream(0xFF, 0xFB, 0xF0);

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The X screen the display names (":0.1" is screen 1).
int X11ScreenNumber() {
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  // The last colon is used, so a host part before it is skipped: "host:10.2" gives screen 2, ":0"
  // has no dot and gives 0, and an unset DISPLAY also gives 0.
  const char* colon = std::strrchr(display, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  return dot ? std::atoi(dot + 1) : 0;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>. The calls
// go through the libxcb that Qt's platform plugin already loaded, so the
// program needs no X development files.
bool X11CompositorRunning() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads it;
  // the dlclose at the end drops just the reference taken here.
  void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return false;
  // Cookie and Reply mirror the leading fields of libxcb's own cookie and reply structures; value
  // sits right after the 8-byte header, where both replies used here carry their answer.
  struct Cookie {
    unsigned int sequence;
  };
  struct Reply {
    std::uint8_t responseType, pad;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t value;  // the atom, or the selection's owner
  };
  using InternAtom = Cookie (*)(void*, std::uint8_t, std::uint16_t, const char*);
  using GetSelectionOwner = Cookie (*)(void*, std::uint32_t);
  using ReplyOf = Reply* (*)(void*, Cookie, void**);
  auto internAtom = reinterpret_cast<InternAtom>(::dlsym(lib, "xcb_intern_atom"));
  auto internAtomReply = reinterpret_cast<ReplyOf>(::dlsym(lib, "xcb_intern_atom_reply"));
  auto getOwner = reinterpret_cast<GetSelectionOwner>(::dlsym(lib, "xcb_get_selection_owner"));
  auto getOwnerReply = reinterpret_cast<ReplyOf>(::dlsym(lib, "xcb_get_selection_owner_reply"));
  bool running = false;
  // A missing symbol leaves the answer false, which counts as no compositor.
  if (internAtom && internAtomReply && getOwner && getOwnerReply) {
    void* connection = x11->connection();
    // On screen 1 the selection is "_NET_WM_CM_S1".
    const std::string name = "_NET_WM_CM_S" + std::to_string(X11ScreenNumber());
    // The 0 turns only_if_exists off, so the atom is created when absent and the reply carries it;
    // a null reply on error skips the owner query.
    if (Reply* atom = internAtomReply(
            connection, internAtom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr)) {
      if (Reply* owner = getOwnerReply(connection, getOwner(connection, atom->value), nullptr)) {
        // An owner of 0 (no window) means no compositing manager holds the selection.
        running = owner->value != 0;
        std::free(owner);
      }
      // libxcb allocates each reply with malloc, so each is released with free, the owner's before
      // the atom's.
      std::free(atom);
    }
  }
  ::dlclose(lib);
  return running;
}

}  // namespace

// Wayland always composes; on X11 the answer depends on a running manager; any other platform
// plugin counts as not composing.
bool SplashWindow::DesktopComposites() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;
  if (platform == QLatin1String("xcb")) return X11CompositorRunning();
  return false;
}

SplashWindow::SplashWindow(MessageCatalogue* catalogue, const std::string& productName,
                           const std::string& title, const std::string& description,
                           const std::string& versionText, const std::string& companyName, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("fSplash"));
  setFixedSize(kWidth, kHeight);
  setFont(gui::SplashFont(13, false));

  // Where the desktop composes, the picture's transparent parts show what
  // lies behind; elsewhere the cream window stays around it.
  seeThrough_ = DesktopComposites();
  // The choice is fixed at creation: a compositor that starts or stops later does not change it.
  if (seeThrough_) {
    setAttribute(Qt::WA_TranslucentBackground);
  } else {
    QPalette p = palette();
    p.setColor(QPalette::Window, kCream);
    setPalette(p);
    // The cream fills the whole window behind the picture.
    setAutoFillBackground(true);
  }

  Logo_ = new QLabel(this);
  Logo_->setObjectName(QStringLiteral("Logo"));
  // The picture fills the window; the labels created after it lie above it in stacking order.
  Logo_->setGeometry(0, 0, kWidth, kHeight);
  Logo_->setPixmap(QPixmap(QStringLiteral(":/tessar/splash.png")));
  // The filter routes the picture's mouse releases to eventFilter, so a click on it dismisses.
  Logo_->installEventFilter(this);

  // Empty until the translation is done: they are set at creation.
  Label("lbNome", {}, 32, 144, 16, false);
  // Coordinates are window pixels; the last argument turns bold on.
  Label("lbTitolo", {}, 160, 144, 16, true);
  QLabel* lbDescrizione = Label("lbDescrizione", {}, 160, 166, 16, false);
  lbDescrizione->setWordWrap(true);
  lbDescrizione->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The fixed size gives the wrapped description its width and cuts it at 75 pixels of height.
  lbDescrizione->setFixedSize(377, 75);
  // Its built-in caption is the only text here that translation alone decides.
  Label("lbTitoloVersione", QStringLiteral("Versione"), 32, 248, 13, true);
  Label("lbVersione", {}, 160, 248, 13, true);
  // %s is a placeholder the company name fills once translation has run, so a translated notice
  // must keep it.
  QLabel* rights = Label("lbRightsNotice", QStringLiteral("Copyright © %s. Tutti i diritti riservati."), 32,
                         292, 12, false);
  QLabel* legal = Label("lbLegalNotice",
                        QStringLiteral("Attenzione: questo programma è tutelato dalle leggi sul diritto "
                                       "d'autore e dai trattati internazionali. La riproduzione o la "
                                       "distribuzione non autorizzata, anche parziale, è perseguibile a "
                                       "norma di legge."),
                        32, 314, 11, false);
  legal->setWordWrap(true);
  legal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  legal->setFixedSize(536, 60);

  // Without a catalogue the built-in Italian captions stay.
  if (catalogue) {
    gui::WidgetComponent self(this, std::string("TfSplash"));
    catalogue->TraduciForm(self);
  }
  // The texts set at creation, over whatever the language file holds for them.
  setWindowTitle(Q(productName));
  // Looked up by object name: the labels were created above, so findChild finds them.
  findChild<QLabel*>(QStringLiteral("lbNome"))->setText(Q(productName));
  findChild<QLabel*>(QStringLiteral("lbTitolo"))->setText(Q(title));
  findChild<QLabel*>(QStringLiteral("lbVersione"))->setText(Q(versionText));
  lbDescrizione->setText(Q(description));
  rights->setText(Q(text::Formatta(rights->text().toStdString(), {companyName})));
  // Each label without word wrap is sized to its text, then narrowed so it ends 24 pixels short of
  // the right edge: a label at x 160 is capped at 600 − 24 − 160 = 416 pixels.
  for (QLabel* l : findChildren<QLabel*>()) {
    // The picture and the two wrapped labels keep their fixed sizes.
    if (l == Logo_ || l->wordWrap()) continue;
    l->adjustSize();
    l->setFixedWidth(std::min(l->width(), kWidth - 24 - l->x()));
  }

  Timer_ = new QTimer(this);
  Timer_->setObjectName(QStringLiteral("Timer"));
  // Counted from construction, not from showing: a splash shown late spends less than 5 seconds on
  // screen.
  Timer_->setSingleShot(true);
  Timer_->setInterval(kDismissAfterMs);
  connect(Timer_, &QTimer::timeout, this, &SplashWindow::TimerTimer);
  Timer_->start();

  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On an available area of 1920×1040 at the origin the window goes to (660, 320).
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
}

QLabel* SplashWindow::Label(const char* name, const QString& text, int left, int top, int pixelSize,
                            bool bold) {
  auto* l = new QLabel(text, this);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(gui::SplashFont(pixelSize, bold));
  // Plain text, so a translated caption with markup characters shows as written.
  l->setTextFormat(Qt::PlainText);
  // Translucent, so the picture shows around the letters.
  l->setAttribute(Qt::WA_TranslucentBackground);
  // A click on a label is not a click on the picture.
  l->setAttribute(Qt::WA_NoMousePropagation);
  l->move(left, top);
  return l;
}

void SplashWindow::Dismiss() {
  // Only the first trigger counts: Escape after the timer, or the timer after a click, emits
  // nothing more.
  if (modalResult_ != 0) return;
  // A dismissal by key or click stops the pending timer.
  Timer_->stop();
  modalResult_ = kCancel;
  emit dismissed();
}

void SplashWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Dismiss();
    // Accepted, so Escape goes no further to a parent.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the left button's release on the picture dismisses; clicks on labels stop at the label.
  if (watched == Logo_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    LogoClick();
  // The event is passed on, not consumed.
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessar
