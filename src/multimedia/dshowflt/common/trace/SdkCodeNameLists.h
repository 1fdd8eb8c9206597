// The names of the platform's Winsock errors, DirectShow event codes and
// window messages that the trace shows, in the order of their codes. Each
// list takes a macro that makes one row from a name of the platform headers,
// so that names and codes come from one token and cannot drift apart.
#pragma once

// clang-format off
// X(name, what it means)
#define KV_WINSOCK_ERRORS(X)                                                                      \
    X(WSAEINTR, "A blocking call was interrupted.")                                               \
    X(WSAEBADF, "The file handle is not valid.")                                                  \
    X(WSAEACCES, "Access to the socket was denied.")                                              \
    X(WSAEFAULT, "An address argument points outside the caller's memory.")                       \
    X(WSAEINVAL, "An argument is not valid.")                                                     \
    X(WSAEMFILE, "Too many sockets are open.")                                                    \
    X(WSAEWOULDBLOCK, "The operation would block a non-blocking socket.")                         \
    X(WSAEINPROGRESS, "A blocking operation is already in progress.")                             \
    X(WSAEALREADY, "An operation is already in progress on this non-blocking socket.")            \
    X(WSAENOTSOCK, "The handle is not a socket.")                                                 \
    X(WSAEDESTADDRREQ, "A destination address is required.")                                      \
    X(WSAEMSGSIZE, "The message is longer than the buffer or the protocol's limit.")              \
    X(WSAEPROTOTYPE, "The protocol does not suit this kind of socket.")                           \
    X(WSAENOPROTOOPT, "The protocol option or level is not known or not supported.")              \
    X(WSAEPROTONOSUPPORT, "The protocol is not supported.")                                       \
    X(WSAESOCKTNOSUPPORT, "The socket type is not supported in this address family.")             \
    X(WSAEOPNOTSUPP, "The operation is not supported on this socket.")                            \
    X(WSAEPFNOSUPPORT, "The protocol family is not supported.")                                   \
    X(WSAEAFNOSUPPORT, "The address family is not supported by the protocol.")                    \
    X(WSAEADDRINUSE, "The address is already in use.")                                            \
    X(WSAEADDRNOTAVAIL, "The address is not available on this computer.")                         \
    X(WSAENETDOWN, "The network is down.")                                                        \
    X(WSAENETUNREACH, "The network cannot be reached.")                                           \
    X(WSAENETRESET, "The connection broke because the network failed during the operation.")      \
    X(WSAECONNABORTED, "The connection was aborted on this computer.")                            \
    X(WSAECONNRESET, "The connection was reset by the remote computer.")                          \
    X(WSAENOBUFS, "No buffer space is available.")                                                \
    X(WSAEISCONN, "The socket is already connected.")                                             \
    X(WSAENOTCONN, "The socket is not connected.")                                                \
    X(WSAESHUTDOWN, "The socket has been shut down in that direction.")                           \
    X(WSAETOOMANYREFS, "Too many references to a kernel object.")                                 \
    X(WSAETIMEDOUT, "The connection attempt timed out.")                                          \
    X(WSAECONNREFUSED, "The remote computer refused the connection.")                             \
    X(WSAELOOP, "A name cannot be translated: too many levels of links.")                         \
    X(WSAENAMETOOLONG, "A name is too long.")                                                     \
    X(WSAEHOSTDOWN, "The remote host is down.")                                                   \
    X(WSAEHOSTUNREACH, "The remote host cannot be reached.")                                      \
    X(WSAENOTEMPTY, "The directory is not empty.")                                                \
    X(WSAEPROCLIM, "Too many processes use the sockets library.")                                 \
    X(WSAEUSERS, "The user quota is used up.")                                                    \
    X(WSAEDQUOT, "The disk quota is used up.")                                                    \
    X(WSAESTALE, "The file handle no longer refers to anything.")                                 \
    X(WSAEREMOTE, "The item is not available locally.")                                           \
    X(WSASYSNOTREADY, "The network subsystem is not ready.")                                      \
    X(WSAVERNOTSUPPORTED, "The requested version of the sockets library is not supported.")       \
    X(WSANOTINITIALISED, "The sockets library has not been started.")                             \
    X(WSAEDISCON, "The remote side is closing the connection in order.")                          \
    X(WSAENOMORE, "No more results are available.")                                               \
    X(WSAECANCELLED, "The call was cancelled.")                                                   \
    X(WSAEINVALIDPROCTABLE, "The provider's table of procedures is not valid.")                   \
    X(WSAEINVALIDPROVIDER, "The service provider is not valid.")                                  \
    X(WSAEPROVIDERFAILEDINIT, "The service provider could not be started.")                       \
    X(WSASYSCALLFAILURE, "A system call that should never fail has failed.")                      \
    X(WSASERVICE_NOT_FOUND, "The service is not known in this name space.")                       \
    X(WSATYPE_NOT_FOUND, "The class type was not found.")                                         \
    X(WSA_E_NO_MORE, "No more results are available.")                                            \
    X(WSA_E_CANCELLED, "The lookup was cancelled.")                                               \
    X(WSAEREFUSED, "The database query was refused.")                                             \
    X(WSAHOST_NOT_FOUND, "The host is not known.")                                                \
    X(WSATRY_AGAIN, "The host name was not found for now; try again later.")                      \
    X(WSANO_RECOVERY, "A name lookup failed beyond recovery.")                                    \
    X(WSANO_DATA, "The name is valid but has no data of the requested type.")                     \
    X(WSA_QOS_RECEIVERS, "At least one reservation message has arrived.")                         \
    X(WSA_QOS_SENDERS, "At least one path message has arrived.")                                  \
    X(WSA_QOS_NO_SENDERS, "There are no senders.")                                                \
    X(WSA_QOS_NO_RECEIVERS, "There are no receivers.")                                            \
    X(WSA_QOS_REQUEST_CONFIRMED, "The reservation was confirmed.")                                \
    X(WSA_QOS_ADMISSION_FAILURE, "The reservation failed for lack of resources.")                 \
    X(WSA_QOS_POLICY_FAILURE, "The reservation was refused by policy.")                           \
    X(WSA_QOS_BAD_STYLE, "The reservation style is not known or conflicts with another.")         \
    X(WSA_QOS_BAD_OBJECT, "A FILTERSPEC or a provider-specific buffer is faulty.")                \
    X(WSA_QOS_TRAFFIC_CTRL_ERROR, "The traffic control part of the FLOWSPEC has a problem.")      \
    X(WSA_QOS_GENERIC_ERROR, "A general quality-of-service error.")                               \
    X(WSA_QOS_ESERVICETYPE, "The service type of the FLOWSPEC is not valid.")                     \
    X(WSA_QOS_EFLOWSPEC, "The FLOWSPEC is not valid.")                                            \
    X(WSA_QOS_EPROVSPECBUF, "The provider-specific buffer is not valid.")                         \
    X(WSA_QOS_EFILTERSTYLE, "The filter style is not valid.")                                     \
    X(WSA_QOS_EFILTERTYPE, "The filter type is not valid.")                                       \
    X(WSA_QOS_EFILTERCOUNT, "The number of FILTERSPECs is not valid.")                            \
    X(WSA_QOS_EOBJLENGTH, "An object length is not valid.")                                       \
    X(WSA_QOS_EFLOWCOUNT, "The number of flow descriptors is not valid.")                         \
    X(WSA_QOS_EUNKOWNPSOBJ, "The provider-specific buffer holds an object of an unknown kind.")   \
    X(WSA_QOS_EPOLICYOBJ, "A policy object of the provider-specific buffer is not valid.")        \
    X(WSA_QOS_EFLOWDESC, "A flow descriptor of the list is not valid.")                           \
    X(WSA_QOS_EPSFLOWSPEC, "A FLOWSPEC of the provider-specific buffer is not valid.")            \
    X(WSA_QOS_EPSFILTERSPEC, "A FILTERSPEC of the provider-specific buffer is not valid.")        \
    X(WSA_QOS_ESDMODEOBJ, "A shape-discard mode object is not valid.")                            \
    X(WSA_QOS_ESHAPERATEOBJ, "A shaping rate object is not valid.")                               \
    X(WSA_QOS_RESERVED_PETYPE, "A reserved policy element was found.")

// X(name)
#define KV_EVENT_CODES(X)                                                                                         \
    X(EC_COMPLETE) X(EC_USERABORT) X(EC_ERRORABORT) X(EC_TIME) X(EC_REPAINT) X(EC_STREAM_ERROR_STOPPED)           \
    X(EC_STREAM_ERROR_STILLPLAYING) X(EC_ERROR_STILLPLAYING) X(EC_PALETTE_CHANGED) X(EC_VIDEO_SIZE_CHANGED)       \
    X(EC_QUALITY_CHANGE) X(EC_SHUTTING_DOWN) X(EC_CLOCK_CHANGED) X(EC_PAUSED) X(EC_OPENING_FILE)                  \
    X(EC_BUFFERING_DATA) X(EC_FULLSCREEN_LOST) X(EC_ACTIVATE) X(EC_NEED_RESTART) X(EC_WINDOW_DESTROYED)           \
    X(EC_DISPLAY_CHANGED) X(EC_STARVATION) X(EC_OLE_EVENT) X(EC_NOTIFY_WINDOW) X(EC_STREAM_CONTROL_STOPPED)       \
    X(EC_STREAM_CONTROL_STARTED) X(EC_END_OF_SEGMENT) X(EC_SEGMENT_STARTED) X(EC_LENGTH_CHANGED)                  \
    X(EC_DEVICE_LOST) X(EC_NEW_PIN) X(EC_RENDER_FINISHED) X(EC_STEP_COMPLETE) X(EC_TIMECODE_AVAILABLE)            \
    X(EC_EXTDEVICE_MODE_CHANGE) X(EC_STATE_CHANGE) X(EC_PLEASE_REOPEN) X(EC_STATUS) X(EC_MARKER_HIT)              \
    X(EC_LOADSTATUS) X(EC_FILE_CLOSED) X(EC_ERRORABORTEX) X(EC_EOS_SOON) X(EC_CONTENTPROPERTY_CHANGED)            \
    X(EC_GRAPH_CHANGED) X(EC_CLOCK_UNSET) X(EC_VMR_RENDERDEVICE_SET) X(EC_VMR_SURFACE_FLIPPED)                    \
    X(EC_VMR_RECONNECTION_FAILED) X(EC_DVD_DOMAIN_CHANGE) X(EC_DVD_TITLE_CHANGE) X(EC_DVD_CHAPTER_START)          \
    X(EC_DVD_AUDIO_STREAM_CHANGE) X(EC_DVD_SUBPICTURE_STREAM_CHANGE) X(EC_DVD_ANGLE_CHANGE)                       \
    X(EC_DVD_BUTTON_CHANGE) X(EC_DVD_VALID_UOPS_CHANGE) X(EC_DVD_STILL_ON) X(EC_DVD_STILL_OFF)                    \
    X(EC_DVD_CURRENT_TIME) X(EC_DVD_ERROR) X(EC_DVD_WARNING) X(EC_DVD_CHAPTER_AUTOSTOP) X(EC_DVD_NO_FP_PGC)       \
    X(EC_DVD_PLAYBACK_RATE_CHANGE) X(EC_DVD_PARENTAL_LEVEL_CHANGE) X(EC_DVD_PLAYBACK_STOPPED)                     \
    X(EC_DVD_ANGLES_AVAILABLE) X(EC_DVD_PLAYPERIOD_AUTOSTOP) X(EC_DVD_BUTTON_AUTO_ACTIVATED) X(EC_DVD_CMD_START)  \
    X(EC_DVD_CMD_END) X(EC_DVD_DISC_EJECTED) X(EC_DVD_DISC_INSERTED) X(EC_DVD_CURRENT_HMSF_TIME)                  \
    X(EC_DVD_KARAOKE_MODE)

// X(name). Where two names share a code, the first stands first.
#define KV_WINDOW_MESSAGES(X)                                                                                     \
    X(WM_NULL) X(WM_CREATE) X(WM_DESTROY) X(WM_MOVE) X(WM_SIZE) X(WM_ACTIVATE) X(WM_SETFOCUS) X(WM_KILLFOCUS)     \
    X(WM_ENABLE) X(WM_SETREDRAW) X(WM_SETTEXT) X(WM_GETTEXT) X(WM_GETTEXTLENGTH) X(WM_PAINT) X(WM_CLOSE)          \
    X(WM_QUERYENDSESSION) X(WM_QUIT) X(WM_QUERYOPEN) X(WM_ERASEBKGND) X(WM_SYSCOLORCHANGE) X(WM_ENDSESSION)       \
    X(WM_SHOWWINDOW) X(WM_WININICHANGE) X(WM_DEVMODECHANGE) X(WM_ACTIVATEAPP) X(WM_FONTCHANGE) X(WM_TIMECHANGE)   \
    X(WM_CANCELMODE) X(WM_SETCURSOR) X(WM_MOUSEACTIVATE) X(WM_CHILDACTIVATE) X(WM_QUEUESYNC)                      \
    X(WM_GETMINMAXINFO) X(WM_PAINTICON) X(WM_ICONERASEBKGND) X(WM_NEXTDLGCTL) X(WM_SPOOLERSTATUS)                 \
    X(WM_DRAWITEM) X(WM_MEASUREITEM) X(WM_DELETEITEM) X(WM_VKEYTOITEM) X(WM_CHARTOITEM) X(WM_SETFONT)             \
    X(WM_GETFONT) X(WM_SETHOTKEY) X(WM_GETHOTKEY) X(WM_QUERYDRAGICON) X(WM_COMPAREITEM) X(WM_GETOBJECT)           \
    X(WM_COMPACTING) X(WM_COMMNOTIFY) X(WM_WINDOWPOSCHANGING) X(WM_WINDOWPOSCHANGED) X(WM_POWER) X(WM_COPYDATA)   \
    X(WM_CANCELJOURNAL) X(WM_NOTIFY) X(WM_INPUTLANGCHANGEREQUEST) X(WM_INPUTLANGCHANGE) X(WM_TCARD) X(WM_HELP)    \
    X(WM_USERCHANGED) X(WM_NOTIFYFORMAT) X(WM_CONTEXTMENU) X(WM_STYLECHANGING) X(WM_STYLECHANGED)                 \
    X(WM_DISPLAYCHANGE) X(WM_GETICON) X(WM_SETICON) X(WM_NCCREATE) X(WM_NCDESTROY) X(WM_NCCALCSIZE)               \
    X(WM_NCHITTEST) X(WM_NCPAINT) X(WM_NCACTIVATE) X(WM_GETDLGCODE) X(WM_SYNCPAINT) X(WM_NCMOUSEMOVE)             \
    X(WM_NCLBUTTONDOWN) X(WM_NCLBUTTONUP) X(WM_NCLBUTTONDBLCLK) X(WM_NCRBUTTONDOWN) X(WM_NCRBUTTONUP)             \
    X(WM_NCRBUTTONDBLCLK) X(WM_NCMBUTTONDOWN) X(WM_NCMBUTTONUP) X(WM_NCMBUTTONDBLCLK) X(WM_NCXBUTTONDOWN)         \
    X(WM_NCXBUTTONUP) X(WM_NCXBUTTONDBLCLK) X(WM_INPUT_DEVICE_CHANGE) X(WM_INPUT) X(WM_KEYFIRST) X(WM_KEYDOWN)    \
    X(WM_KEYUP) X(WM_CHAR) X(WM_DEADCHAR) X(WM_SYSKEYDOWN) X(WM_SYSKEYUP) X(WM_SYSCHAR) X(WM_SYSDEADCHAR)         \
    X(WM_UNICHAR) X(WM_IME_STARTCOMPOSITION) X(WM_IME_ENDCOMPOSITION) X(WM_IME_COMPOSITION) X(WM_IME_KEYLAST)     \
    X(WM_INITDIALOG) X(WM_COMMAND) X(WM_SYSCOMMAND) X(WM_TIMER) X(WM_HSCROLL) X(WM_VSCROLL) X(WM_INITMENU)        \
    X(WM_INITMENUPOPUP) X(WM_MENUSELECT) X(WM_MENUCHAR) X(WM_ENTERIDLE) X(WM_MENURBUTTONUP) X(WM_MENUDRAG)        \
    X(WM_MENUGETOBJECT) X(WM_UNINITMENUPOPUP) X(WM_MENUCOMMAND) X(WM_CHANGEUISTATE) X(WM_UPDATEUISTATE)           \
    X(WM_QUERYUISTATE) X(WM_CTLCOLORMSGBOX) X(WM_CTLCOLOREDIT) X(WM_CTLCOLORLISTBOX) X(WM_CTLCOLORBTN)            \
    X(WM_CTLCOLORDLG) X(WM_CTLCOLORSCROLLBAR) X(WM_CTLCOLORSTATIC) X(MN_GETHMENU) X(WM_MOUSEFIRST)                \
    X(WM_MOUSEMOVE) X(WM_LBUTTONDOWN) X(WM_LBUTTONUP) X(WM_LBUTTONDBLCLK) X(WM_RBUTTONDOWN) X(WM_RBUTTONUP)       \
    X(WM_RBUTTONDBLCLK) X(WM_MBUTTONDOWN) X(WM_MBUTTONUP) X(WM_MBUTTONDBLCLK) X(WM_MOUSEWHEEL) X(WM_XBUTTONDOWN)  \
    X(WM_XBUTTONUP) X(WM_XBUTTONDBLCLK) X(WM_PARENTNOTIFY) X(WM_ENTERMENULOOP) X(WM_EXITMENULOOP)                 \
    X(WM_NEXTMENU) X(WM_SIZING) X(WM_CAPTURECHANGED) X(WM_MOVING) X(WM_POWERBROADCAST) X(WM_DEVICECHANGE)         \
    X(WM_MDICREATE) X(WM_MDIDESTROY) X(WM_MDIACTIVATE) X(WM_MDIRESTORE) X(WM_MDINEXT) X(WM_MDIMAXIMIZE)           \
    X(WM_MDITILE) X(WM_MDICASCADE) X(WM_MDIICONARRANGE) X(WM_MDIGETACTIVE) X(WM_MDISETMENU) X(WM_ENTERSIZEMOVE)   \
    X(WM_EXITSIZEMOVE) X(WM_DROPFILES) X(WM_MDIREFRESHMENU) X(WM_IME_SETCONTEXT) X(WM_IME_NOTIFY)                 \
    X(WM_IME_CONTROL) X(WM_IME_COMPOSITIONFULL) X(WM_IME_SELECT) X(WM_IME_CHAR) X(WM_IME_REQUEST)                 \
    X(WM_IME_KEYDOWN) X(WM_IME_KEYUP) X(WM_NCMOUSEHOVER) X(WM_MOUSEHOVER) X(WM_NCMOUSELEAVE) X(WM_MOUSELEAVE)     \
    X(WM_WTSSESSION_CHANGE) X(WM_TABLET_FIRST) X(WM_TABLET_LAST) X(WM_CUT) X(WM_COPY) X(WM_PASTE) X(WM_CLEAR)     \
    X(WM_UNDO) X(WM_RENDERFORMAT) X(WM_RENDERALLFORMATS) X(WM_DESTROYCLIPBOARD) X(WM_DRAWCLIPBOARD)               \
    X(WM_PAINTCLIPBOARD) X(WM_VSCROLLCLIPBOARD) X(WM_SIZECLIPBOARD) X(WM_ASKCBFORMATNAME) X(WM_CHANGECBCHAIN)     \
    X(WM_HSCROLLCLIPBOARD) X(WM_QUERYNEWPALETTE) X(WM_PALETTEISCHANGING) X(WM_PALETTECHANGED) X(WM_HOTKEY)
// clang-format on
