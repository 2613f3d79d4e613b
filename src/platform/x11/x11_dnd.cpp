// XDND as a target: see x11_dnd.h for the messages and their bounds.
// Our headers first: Xlib defines macros (None, Bool, Status) that would clash.
#include "platform/x11/x11_dnd.h"
#include "platform/x11/x11_errors.h"

#include <X11/Xatom.h>
#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace plat::x11 {

namespace {

// A property's bytes, or nothing when it is not there or larger than
// `maxBytes` (then it is deleted all the same: an INCR owner waits for that).
struct Property {
    ::Atom type = 0;
    int format = 0;
    std::string bytes;
    bool tooLarge = false;
};

bool readAndDelete(Display* dpy, ::Window w, ::Atom prop, size_t maxBytes, Property* p) {
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const long longs = long(maxBytes / 4 + 1);
    if (XGetWindowProperty(dpy, w, prop, 0, longs, True, AnyPropertyType, &p->type, &p->format, &n,
                           &after, &data) != Success)
        return false;
    const size_t unit = p->format == 32 ? sizeof(long) : size_t(p->format / 8);
    if (data && p->type != 0) p->bytes.assign(reinterpret_cast<char*>(data), n * unit);
    if (data) XFree(data);
    if (after > 0 || p->bytes.size() > maxBytes) {
        // Xlib deletes only what was read whole.
        XDeleteProperty(dpy, w, prop);
        p->tooLarge = true;
        p->bytes.clear();
    }
    return p->type != 0;
}

}  // namespace

Dnd::Dnd(Display* dpy, ::Window root) : dpy_(dpy) {
    aware_ = XInternAtom(dpy_, "XdndAware", False);
    enter_ = XInternAtom(dpy_, "XdndEnter", False);
    position_ = XInternAtom(dpy_, "XdndPosition", False);
    status_ = XInternAtom(dpy_, "XdndStatus", False);
    leave_ = XInternAtom(dpy_, "XdndLeave", False);
    drop_ = XInternAtom(dpy_, "XdndDrop", False);
    finished_ = XInternAtom(dpy_, "XdndFinished", False);
    selection_ = XInternAtom(dpy_, "XdndSelection", False);
    typeList_ = XInternAtom(dpy_, "XdndTypeList", False);
    actionCopy_ = XInternAtom(dpy_, "XdndActionCopy", False);
    uriList_ = XInternAtom(dpy_, "text/uri-list", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    prop_ = XInternAtom(dpy_, "_ORV_DROP", False);
    win_ = createPropertyWindow(dpy_, root);
}

void Dnd::close() {
    if (fetch_) sendFinished(fetch_->source, fetch_->target, false);
    for (const Handed& h : handed_) sendFinished(h.source, h.target, false);
    fetch_.reset();
    handed_.clear();
    drag_.reset();
    if (win_) XDestroyWindow(dpy_, win_);
    win_ = 0;
}

void Dnd::setAware(::Window xw, bool on) {
    if (on) {
        const long version = kXdndVersion;
        XChangeProperty(dpy_, xw, aware_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(dpy_, xw, aware_);
    }
}

bool Dnd::handle(const XEvent& e, ::Window xw, uint32_t id, std::vector<DndWork>& work) {
    switch (e.type) {
        case ClientMessage: {
            const XClientMessageEvent& m = e.xclient;
            if (!id || m.format != 32) return false;
            if (m.message_type == enter_)
                onEnter(m, xw);
            else if (m.message_type == position_)
                onPosition(m, xw, id, work);
            else if (m.message_type == leave_) {
                if (drag_ && drag_->source == ::Window(m.data.l[0])) drag_.reset();
            } else if (m.message_type == drop_)
                onDrop(m, xw, id);
            else
                return false;
            return true;
        }
        case SelectionNotify:
            if (e.xselection.requestor != win_) return false;
            onSelectionNotify(e.xselection, work);
            return true;
        case PropertyNotify:
            if (e.xproperty.window != win_) return false;
            onPropertyNotify(e.xproperty, work);
            return true;
        default:
            return false;
    }
}

bool Dnd::offersUriList(const XClientMessageEvent& m) {
    if (!(m.data.l[1] & 1)) {
        for (int i = 2; i < 5; ++i)
            if (::Atom(m.data.l[i]) == uriList_) return true;
        return false;
    }
    // More than three types: in a list on the source's window (which may
    // be gone, or hold anything). Read whole, a part at a time, up to a
    // bound no honest source comes near.
    constexpr long kPart = 1024, kMostTypes = 65536;
    ExpectXErrors expect(dpy_);
    bool found = false;
    for (long offset = 0; offset < kMostTypes && !found;) {
        ::Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ok =
            XGetWindowProperty(dpy_, ::Window(m.data.l[0]), typeList_, offset, kPart, False,
                               XA_ATOM, &type, &format, &n, &after, &data) == Success &&
            data && type == XA_ATOM && format == 32;
        if (ok) {
            const long* atoms = reinterpret_cast<const long*>(data);
            found = std::find(atoms, atoms + n, long(uriList_)) != atoms + n;
        }
        if (data) XFree(data);
        if (!ok || after == 0 || n == 0) break;
        offset += long(n);
    }
    return found;
}

void Dnd::onEnter(const XClientMessageEvent& m, ::Window xw) {
    const long version = (m.data.l[1] >> 24) & 0xFF;
    // A source newer than we are is ignored, as the protocol asks; versions
    // before 3 named their data differently.
    if (version < 3 || version > kXdndVersion) {
        drag_.reset();
        return;
    }
    drag_ = Drag{};
    drag_->source = ::Window(m.data.l[0]);
    drag_->target = xw;
    drag_->uriList = offersUriList(m);
}

void Dnd::onPosition(const XClientMessageEvent& m, ::Window xw, uint32_t id,
                     std::vector<DndWork>& work) {
    const ::Window source = ::Window(m.data.l[0]);
    if (!drag_ || drag_->source != source) {
        // No XdndEnter from it: nothing it offers is known.
        sendStatusTo(source, xw, false);
        return;
    }
    drag_->target = xw;
    drag_->point = {int((m.data.l[2] >> 16) & 0xFFFF), int(m.data.l[2] & 0xFFFF)};
    drag_->serial = nextSerial_++;
    drag_->answered = false;
    if (!drag_->uriList) {
        drag_->accepted = false;
        drag_->answered = true;
        sendStatusTo(source, xw, false);
        return;
    }
    work.push_back({DndWork::Ask, id, source, drag_->point, {}, drag_->serial});
}

void Dnd::sendStatus(::Window source, uint64_t serial, bool accept) {
    // Only the answer to the latest position counts; a Leave or a newer
    // position since has its own.
    if (!drag_ || drag_->source != source || drag_->serial != serial) return;
    drag_->accepted = accept;
    drag_->answered = true;
    sendStatusTo(source, drag_->target, accept);
}

void Dnd::sendStatusTo(::Window source, ::Window target, bool accept) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = source;
    ev.xclient.message_type = status_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(target);
    // Bit 1: positions are wanted everywhere (whether a window takes drops
    // changes inside ours).
    ev.xclient.data.l[1] = (accept ? 1 : 0) | 2;
    ev.xclient.data.l[4] = accept ? long(actionCopy_) : 0;
    ExpectXErrors expect(dpy_);  // the source may be gone
    XSendEvent(dpy_, source, False, NoEventMask, &ev);
    XFlush(dpy_);
}

void Dnd::onDrop(const XClientMessageEvent& m, ::Window xw, uint32_t id) {
    const ::Window source = ::Window(m.data.l[0]);
    const Time time = Time(m.data.l[2]);
    // A drop before its position was answered is taken here; whether a
    // window takes it is asked again when it is handed over.
    const bool taken =
        drag_ && drag_->source == source && drag_->uriList && (drag_->accepted || !drag_->answered);
    const Point point = drag_ ? drag_->point : Point{};
    drag_.reset();
    if (!taken) {
        sendFinished(source, xw, false);
        return;
    }
    if (fetch_) giveUpFetch("another drop came before its names");
    fetch_ = Fetch{};
    fetch_->source = source;
    fetch_->target = xw;
    fetch_->id = id;
    fetch_->point = point;
    fetch_->deadline = Clock::now() + kDropDataWait;
    XDeleteProperty(dpy_, win_, prop_);
    XConvertSelection(dpy_, selection_, uriList_, prop_, win_, time ? time : CurrentTime);
    XFlush(dpy_);
}

void Dnd::onSelectionNotify(const XSelectionEvent& e, std::vector<DndWork>& work) {
    if (!fetch_ || fetch_->incr || e.selection != selection_) return;
    Property p;
    if (e.property == 0 || !readAndDelete(dpy_, win_, prop_, kDropMaxBytes, &p)) {
        giveUpFetch("its source gave no list of names");
        return;
    }
    if (p.type == incr_) {
        // The property is deleted: the source sends the first part.
        fetch_->incr = true;
        return;
    }
    if (p.tooLarge) {
        giveUpFetch("its list of names is larger than 4 MB");
        return;
    }
    if (p.format != 8) {
        giveUpFetch("its list of names is no text");
        return;
    }
    fetch_->data = std::move(p.bytes);
    handOver(work);
}

void Dnd::onPropertyNotify(const XPropertyEvent& e, std::vector<DndWork>& work) {
    if (!fetch_ || !fetch_->incr || e.atom != prop_ || e.state != PropertyNewValue) return;
    Property p;
    if (!readAndDelete(dpy_, win_, prop_, kDropMaxBytes, &p)) return;
    if (p.tooLarge || fetch_->data.size() + p.bytes.size() > kDropMaxBytes) {
        giveUpFetch("its list of names is larger than 4 MB");
        return;
    }
    if (p.bytes.empty()) {
        handOver(work);  // the empty part ends it
        return;
    }
    fetch_->data += p.bytes;
}

void Dnd::handOver(std::vector<DndWork>& work) {
    const uint64_t serial = nextSerial_++;
    work.push_back({DndWork::Deliver, fetch_->id, fetch_->source, fetch_->point,
                    std::move(fetch_->data), serial});
    handed_.push_back({fetch_->source, fetch_->target, serial, Clock::now() + kDropFinishWait});
    fetch_.reset();
}

void Dnd::giveUpFetch(const char* why) {
    std::fprintf(stderr, "%s: a drop was refused: %s\n", program_invocation_short_name, why);
    sendFinished(fetch_->source, fetch_->target, false);
    fetch_.reset();
}

void Dnd::finished(uint64_t serial, bool accepted) {
    auto it = std::find_if(handed_.begin(), handed_.end(),
                           [serial](const Handed& h) { return h.serial == serial; });
    if (it == handed_.end()) return;  // finished for it already (time was up)
    sendFinished(it->source, it->target, accepted);
    handed_.erase(it);
}

void Dnd::sendFinished(::Window source, ::Window target, bool accepted) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = source;
    ev.xclient.message_type = finished_;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(target);
    ev.xclient.data.l[1] = accepted ? 1 : 0;
    ev.xclient.data.l[2] = accepted ? long(actionCopy_) : 0;
    ExpectXErrors expect(dpy_);
    XSendEvent(dpy_, source, False, NoEventMask, &ev);
    XFlush(dpy_);
}

std::optional<Dnd::Clock::time_point> Dnd::nextDeadline() const {
    std::optional<Clock::time_point> next;
    if (fetch_) next = fetch_->deadline;
    for (const Handed& h : handed_)
        if (!next || h.deadline < *next) next = h.deadline;
    return next;
}

void Dnd::expire(Clock::time_point now) {
    if (fetch_ && fetch_->deadline <= now) giveUpFetch("its source did not send the names in time");
    for (size_t i = handed_.size(); i-- > 0;) {
        if (handed_[i].deadline > now) continue;
        // The window has the names and has not finished yet (busy): the
        // source need not wait for it.
        sendFinished(handed_[i].source, handed_[i].target, true);
        handed_.erase(handed_.begin() + std::ptrdiff_t(i));
    }
}

}  // namespace plat::x11
