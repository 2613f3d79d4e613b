// The CLIPBOARD selection: see x11_selection.h for what is served and how
// it is bounded.
// Our headers first: Xlib defines macros (None, Bool, Status) that would clash.
#include "platform/x11/x11_selection.h"
#include "platform/clipboard.h"
#include "platform/font.h"
#include "platform/x11/x11_errors.h"

#include <X11/Xatom.h>
// For the connection's resource-id range: the only way to tell that a
// window was made by this process, whoever in it made it.
#include <X11/Xlibint.h>
#undef min  // Xlibint.h's, in the way of std::min
#undef max

#include <algorithm>
#include <climits>
#include <cstring>

namespace plat::x11 {

namespace {

const std::string kTextFormatName = kTextFormat;

std::string latin1ToUtf8(const std::string& in) {
    std::u32string u;
    u.reserve(in.size());
    for (unsigned char c : in) u.push_back(char32_t(c));
    return encodeUtf8(u);
}

}  // namespace

Selection::Selection(Display* dpy, ::Window root) : dpy_(dpy) {
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    primary_ = XA_PRIMARY;
    targets_ = XInternAtom(dpy_, "TARGETS", False);
    timestamp_ = XInternAtom(dpy_, "TIMESTAMP", False);
    incr_ = XInternAtom(dpy_, "INCR", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    textPlain_ = XInternAtom(dpy_, "text/plain;charset=utf-8", False);
    textPlainAny_ = XInternAtom(dpy_, "text/plain", False);
    prop_ = XInternAtom(dpy_, "_ORV_SELECTION", False);
    win_ = createPropertyWindow(dpy_, root);
    const long maxReq =
        XExtendedMaxRequestSize(dpy_) ? XExtendedMaxRequestSize(dpy_) : XMaxRequestSize(dpy_);
    chunk_ = size_t(std::max(4096L, std::min(maxReq * 4 - 1024, 256L * 1024)));
}

void Selection::close() {
    if (win_) XDestroyWindow(dpy_, win_);
    win_ = 0;
    transfers_.clear();
    clipboardContent_ = {};
    primaryContent_ = {};
}

Selection::Owned* Selection::ownedOf(::Atom selection) {
    return selection == clipboard_ ? &clipboardContent_
           : selection == primary_ ? &primaryContent_
                                   : nullptr;
}

bool Selection::ours(::Window w) const {
    return clientOf(w) == reinterpret_cast<const _XDisplay*>(dpy_)->resource_base;
}

// The server gives every client the same mask: the bits above it name the client.
::Window Selection::clientOf(::Window w) const {
    return w & ~reinterpret_cast<const _XDisplay*>(dpy_)->resource_mask;
}

bool Selection::offer(std::map<std::string, std::string> formats, Time time, bool primary) {
    const ::Atom selection = primary ? primary_ : clipboard_;
    Owned& o = *ownedOf(selection);
    o.content.clear();
    for (auto& [name, bytes] : formats)
        o.content[name] = std::make_shared<const std::string>(std::move(bytes));
    XSetSelectionOwner(dpy_, selection, win_, time);
    o.time = time;
    const bool owned = XGetSelectionOwner(dpy_, selection) == win_;
    if (!owned) o.content.clear();
    return owned;
}

void Selection::request(const std::string& format, std::shared_ptr<Reply> reply, Time time,
                        std::vector<Completion>& done, bool primary) {
    const ::Atom selection = primary ? primary_ : clipboard_;
    if (XGetSelectionOwner(dpy_, selection) == win_) {
        // Ours: no need to ask the server.
        const auto& content = ownedOf(selection)->content;
        std::optional<std::string> local;
        if (format == kFormatsQuery) {
            local.emplace();
            for (const auto& [name, bytes] : content) *local += name + "\n";
        } else if (auto f = content.find(format); f != content.end()) {
            local = *f->second;
        }
        done.emplace_back(std::move(reply), std::move(local));
        return;
    }
    if (format == kFormatsQuery && XGetSelectionOwner(dpy_, selection) == 0) {
        // Nobody holds the clipboard: it offers nothing.
        done.emplace_back(std::move(reply), std::string());
        return;
    }
    if (pending_.reply) done.emplace_back(std::move(pending_.reply), std::nullopt);
    pending_ = Pending{};
    pending_.reply = std::move(reply);
    pending_.selection = selection;
    pending_.kind = format == kTextFormatName ? Kind::Text
                    : format == kFormatsQuery ? Kind::Formats
                                              : Kind::Data;
    pending_.targets = targetsFor(format);
    askTime_ = time;
    askNextTarget();
}

// ---- events ------------------------------------------------------------

bool Selection::handle(const XEvent& e, std::vector<Completion>& done) {
    switch (e.type) {
        case SelectionRequest:
            onSelectionRequest(e.xselectionrequest);
            return true;
        case SelectionClear:
            // Transfers under way keep the bytes they started with.
            if (Owned* o = ownedOf(e.xselectionclear.selection)) o->content.clear();
            return true;
        case SelectionNotify:
            if (e.xselection.requestor == win_) onSelectionNotify(e.xselection, done);
            return true;
        case PropertyNotify:
            if (e.xproperty.window == win_)
                onOwnPropertyNotify(e.xproperty, done);
            else
                onRequestorPropertyNotify(e.xproperty);
            return true;
        case DestroyNotify: {
            // Only requestors we watch tell us of their own destruction
            // this way; our windows' notices go on to the backend.
            const ::Window w = e.xdestroywindow.window;
            const bool requestor = std::any_of(transfers_.begin(), transfers_.end(),
                                               [w](const Transfer& t) { return t.requestor == w; });
            if (requestor) onRequestorDestroyed(w);
            return requestor;
        }
        default:
            return false;
    }
}

std::optional<Clock::time_point> Selection::nextDeadline() const {
    std::optional<Clock::time_point> next;
    if (pending_.reply) next = pending_.deadline;
    for (const Transfer& t : transfers_)
        if (!next || t.deadline < *next) next = t.deadline;
    return next;
}

void Selection::dropStalled(Clock::time_point now, std::vector<Completion>& done) {
    // An owner that never answers, or stops sending its chunks.
    if (pending_.reply && pending_.deadline <= now) finishPending(std::nullopt, done);
    for (size_t i = transfers_.size(); i-- > 0;)
        if (transfers_[i].deadline <= now) endTransfer(i, false);
}

// ---- asking another client ---------------------------------------------

std::vector<::Atom> Selection::targetsFor(const std::string& format) {
    if (format == kTextFormatName) return {utf8_, textPlain_, XA_STRING};
    if (format == kFormatsQuery) return {targets_};
    return {XInternAtom(dpy_, format.c_str(), False)};
}

bool Selection::isText(const Property& p) const {
    return p.format == 8 && (p.type == utf8_ || p.type == textPlain_ || p.type == textPlainAny_ ||
                             p.type == XA_STRING);
}

std::string Selection::textOf(::Atom type, std::string bytes) const {
    return type == XA_STRING ? latin1ToUtf8(bytes) : std::move(bytes);
}

void Selection::askNextTarget() {
    if (pending_.next >= pending_.targets.size()) return;
    pending_.asked = pending_.targets[pending_.next++];
    pending_.deadline = Clock::now() + kTransferStall;
    XDeleteProperty(dpy_, win_, prop_);
    XConvertSelection(dpy_, pending_.selection, pending_.asked, prop_, win_, askTime_);
    XFlush(dpy_);
}

void Selection::finishPending(std::optional<std::string> data, std::vector<Completion>& done) {
    if (pending_.reply) done.emplace_back(std::move(pending_.reply), std::move(data));
    pending_ = Pending{};
}

// Reads and deletes our property; false when it is not there.
bool Selection::readProperty(Property* p) {
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, win_, prop_, 0, LONG_MAX / 4, True, AnyPropertyType, &p->type,
                           &p->format, &n, &after, &data) != Success)
        return false;
    const size_t unit = p->format == 32 ? sizeof(long) : size_t(p->format / 8);
    if (data && p->type != 0) p->bytes.assign(reinterpret_cast<char*>(data), n * unit);
    if (data) XFree(data);
    return p->type != 0;
}

std::string Selection::formatNames(const std::string& atoms) {
    // Bounded: each name is a round trip's worth of the server's reply.
    const size_t n = std::min(atoms.size() / sizeof(long), kMaxClipboardFormats);
    std::vector<::Atom> list(n);
    for (size_t i = 0; i < n; ++i) {
        long v = 0;
        std::memcpy(&v, atoms.data() + i * sizeof(long), sizeof(long));
        list[i] = ::Atom(v);
    }
    std::vector<char*> names(n, nullptr);
    std::string out;
    ExpectXErrors expect(dpy_);  // an owner may list atoms that do not exist
    // Those get no name (and a zero status); the others are named all the same.
    if (n) XGetAtomNames(dpy_, list.data(), int(n), names.data());
    for (char* name : names) {
        if (!name) continue;
        if (!std::strchr(name, '\n')) out += std::string(name) + "\n";
        XFree(name);
    }
    return out;
}

std::optional<std::string> Selection::answerOf(const Property& p) {
    switch (pending_.kind) {
        case Kind::Text:
            if (!isText(p)) return std::nullopt;
            return textOf(p.type, p.bytes);
        case Kind::Formats:
            if (p.type != XA_ATOM || p.format != 32) return std::nullopt;
            return formatNames(p.bytes);
        case Kind::Data:
            break;
    }
    if (p.type != pending_.asked || p.format != 8) return std::nullopt;
    return p.bytes;
}

void Selection::onSelectionNotify(const XSelectionEvent& e, std::vector<Completion>& done) {
    if (!pending_.reply || e.selection != pending_.selection || e.target != pending_.asked) return;
    Property p;
    if (e.property == 0 || !readProperty(&p)) {
        // This target is refused: try the next, or give up.
        if (pending_.next < pending_.targets.size())
            askNextTarget();
        else
            finishPending(std::nullopt, done);
        return;
    }
    if (p.type == incr_) {
        // Deleting the property (done) asks the owner for the first chunk.
        pending_.incr = true;
        pending_.incrType = 0;
        pending_.data.clear();
        return;
    }
    auto answer = answerOf(p);
    if (!answer && pending_.next < pending_.targets.size()) {
        // An answer that is not of the kind asked for is none, whatever
        // the target named: try the next target.
        askNextTarget();
        return;
    }
    finishPending(std::move(answer), done);
}

void Selection::onOwnPropertyNotify(const XPropertyEvent& e, std::vector<Completion>& done) {
    if (!pending_.reply || !pending_.incr || e.atom != prop_ || e.state != PropertyNewValue) return;
    Property p;
    if (!readProperty(&p)) return;
    pending_.deadline = Clock::now() + kTransferStall;
    if (!p.bytes.empty() && !answerOf(Property{p.type, p.format, {}})) {
        finishPending(std::nullopt, done);  // a chunk of another kind
        return;
    }
    if (!pending_.incrType) pending_.incrType = p.type;
    if (p.bytes.empty()) {
        Property whole{pending_.incrType ? pending_.incrType : pending_.asked, p.format,
                       std::move(pending_.data)};
        if (!pending_.incrType && pending_.kind == Kind::Data) whole.format = 8;
        finishPending(answerOf(whole), done);
        return;
    }
    if (pending_.data.size() + p.bytes.size() > kClipboardMaxBytes) {
        finishPending(std::nullopt, done);  // a runaway owner: stop listening
        return;
    }
    pending_.data += p.bytes;
}

// ---- serving other clients ---------------------------------------------

// The format a target of another client's request stands for.
std::string Selection::formatOf(::Atom target) {
    if (target == utf8_ || target == textPlain_) return kTextFormatName;
    char* name = XGetAtomName(dpy_, target);
    std::string s = name ? name : "";
    if (name) XFree(name);
    return s;
}

void Selection::sendNotify(const XSelectionRequestEvent& r, ::Atom property) {
    XEvent ev{};
    ev.xselection.type = SelectionNotify;
    ev.xselection.requestor = r.requestor;
    ev.xselection.selection = r.selection;
    ev.xselection.target = r.target;
    ev.xselection.property = property;
    ev.xselection.time = r.time;
    XSendEvent(dpy_, r.requestor, False, NoEventMask, &ev);
}

void Selection::onSelectionRequest(const XSelectionRequestEvent& r) {
    ExpectXErrors expect(dpy_);  // the requestor may be gone already
    const ::Atom property = r.property ? r.property : r.target;  // obsolete clients give none
    // One of our windows as the requestor is nobody's honest request, and
    // serving it would replace the event mask our window lives by.
    const Owned* owned = ownedOf(r.selection);
    if (!owned || owned->content.empty() || ours(r.requestor)) {
        sendNotify(r, 0);
        return;
    }
    if (r.target == targets_) {
        std::vector<long> list{long(targets_), long(timestamp_)};
        for (const auto& [format, bytes] : owned->content) {
            if (format == kTextFormatName) {
                list.push_back(long(utf8_));
                list.push_back(long(textPlain_));
            } else {
                list.push_back(long(XInternAtom(dpy_, format.c_str(), False)));
            }
        }
        XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
        sendNotify(r, property);
        return;
    }
    if (r.target == timestamp_) {
        long t = long(owned->time);
        XChangeProperty(dpy_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&t), 1);
        sendNotify(r, property);
        return;
    }
    auto f = owned->content.find(formatOf(r.target));
    if (f == owned->content.end()) {
        sendNotify(r, 0);
        return;
    }
    const Bytes& data = f->second;
    if (data->size() > chunk_) {
        if (!startTransfer(r, property, data)) {
            sendNotify(r, 0);
            return;
        }
    } else {
        XChangeProperty(dpy_, r.requestor, property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
    }
    sendNotify(r, property);
}

// Too large for one request: announce the size, then send a chunk each
// time the requestor deletes the property. False when refused.
bool Selection::startTransfer(const XSelectionRequestEvent& r, ::Atom property, const Bytes& data) {
    // Counted per client, not per window: a client that stalls through
    // many windows of its own must not take every slot.
    const ::Window client = clientOf(r.requestor);
    size_t toRequestor = 0, toClient = 0;
    for (const Transfer& t : transfers_) {
        if (clientOf(t.requestor) == client) ++toClient;
        if (t.requestor != r.requestor) continue;
        if (t.property == property) return false;  // its chunks could not be told apart
        ++toRequestor;
    }
    if (toClient >= kMaxTransfersPerClient || transfers_.size() >= kMaxTransfers) return false;
    // PropertyChange for its deletions, StructureNotify for its end. On
    // another client's window this mask is ours alone.
    if (toRequestor == 0) XSelectInput(dpy_, r.requestor, PropertyChangeMask | StructureNotifyMask);
    long size = long(data->size());
    XChangeProperty(dpy_, r.requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    transfers_.push_back({r.requestor, property, r.target, data, 0, Clock::now() + kTransferStall});
    return true;
}

void Selection::onRequestorPropertyNotify(const XPropertyEvent& e) {
    if (e.state != PropertyDelete) return;
    for (size_t i = 0; i < transfers_.size(); ++i) {
        Transfer& t = transfers_[i];
        if (t.requestor != e.window || t.property != e.atom) continue;
        ExpectXErrors expect(dpy_);
        const size_t n = std::min(chunk_, t.data->size() - t.offset);
        XChangeProperty(dpy_, t.requestor, t.property, t.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data->data() + t.offset), int(n));
        t.offset += n;
        t.deadline = Clock::now() + kTransferStall;
        if (n == 0) endTransfer(i, false);  // the empty chunk ends the transfer
        return;
    }
}

void Selection::onRequestorDestroyed(::Window w) {
    for (size_t i = transfers_.size(); i-- > 0;)
        if (transfers_[i].requestor == w) endTransfer(i, true);
}

void Selection::endTransfer(size_t i, bool requestorGone) {
    const ::Window w = transfers_[i].requestor;
    transfers_.erase(transfers_.begin() + std::ptrdiff_t(i));
    if (requestorGone) return;
    for (const Transfer& t : transfers_)
        if (t.requestor == w) return;
    ExpectXErrors expect(dpy_);  // it may have gone without our hearing yet
    XSelectInput(dpy_, w, NoEventMask);
}

}  // namespace plat::x11
