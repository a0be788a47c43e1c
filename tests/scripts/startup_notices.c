/* Prints each start-up notification message sent to the root window of
 * $DISPLAY (the "new:", "change:" and "remove:" messages that launchers and
 * programs send in twenty-byte parts), one line each as it completes, after
 * a first line "listening". Runs until it is ended.
 *   cc -o startup_notices startup_notices.c -lxcb */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

int main(void)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "startup_notices: no X display\n");
        return 1;
    }
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN"), more = Atom(c, "_NET_STARTUP_INFO");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    printf("listening\n");
    fflush(stdout);
    /* Messages being put together, by the window that sends them. */
    struct
    {
        xcb_window_t from;
        char text[4096];
        size_t size;
    } parts[16];
    memset(parts, 0, sizeof parts);
    for (xcb_generic_event_t* e; (e = xcb_wait_for_event(c)); free(e)) {
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
        const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)e;
        if (m->format != 8 || (m->type != begin && m->type != more)) continue;
        int slot = -1;
        for (int i = 0; i < 16; ++i)
            if (parts[i].from == m->window && parts[i].size) slot = i;
        if (m->type == begin || slot < 0) {
            for (int i = 0; i < 16 && slot < 0; ++i)
                if (!parts[i].size) slot = i;
            if (slot < 0) slot = 0;
            parts[slot].from = m->window;
            parts[slot].size = 0;
        }
        for (int k = 0; k < 20; ++k) {
            const char ch = (char)m->data.data8[k];
            if (ch == 0) {
                parts[slot].text[parts[slot].size] = 0;
                printf("%s\n", parts[slot].text);
                fflush(stdout);
                parts[slot].size = 0;
                parts[slot].from = 0;
                break;
            }
            if (parts[slot].size < sizeof parts[slot].text - 1) parts[slot].text[parts[slot].size++] = ch;
        }
    }
    return 0;
}
