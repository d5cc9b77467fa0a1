#pragma once
// GIO and GObject, opened only when the GVfs route is used: the idle program without GVfs in
// its session never pays for their pages. Each function is a pointer of namespace Gvfs named
// like the function, so that the unqualified calls of the code in that namespace, and those
// GLib's macros expand to (G_FILE, G_IO_ERROR, g_signal_connect, ...), go through the table.
// GLib itself is linked: Qt has loaded it anyway.

// GLib's headers name a field "signals": they come before any Qt header.
#include <gio/gio.h>

#include <QString>

#define VELKARO_GIO_FUNCTIONS(F)                                                                                       \
  F(g_cancellable_cancel)                                                                                              \
  F(g_cancellable_new)                                                                                                 \
  F(g_file_find_enclosing_mount)                                                                                       \
  F(g_file_get_path)                                                                                                   \
  F(g_file_get_type)                                                                                                   \
  F(g_file_mount_enclosing_volume)                                                                                     \
  F(g_file_mount_enclosing_volume_finish)                                                                              \
  F(g_file_new_for_path)                                                                                               \
  F(g_file_new_for_uri)                                                                                                \
  F(g_io_error_quark)                                                                                                  \
  F(g_mount_get_root)                                                                                                  \
  F(g_mount_get_type)                                                                                                  \
  F(g_mount_operation_new)                                                                                             \
  F(g_mount_operation_reply)                                                                                           \
  F(g_mount_operation_set_anonymous)                                                                                   \
  F(g_mount_operation_set_domain)                                                                                      \
  F(g_mount_operation_set_password)                                                                                    \
  F(g_mount_operation_set_password_save)                                                                               \
  F(g_mount_operation_set_username)                                                                                    \
  F(g_mount_unmount_with_operation)                                                                                    \
  F(g_mount_unmount_with_operation_finish)                                                                             \
  F(g_object_unref)                                                                                                    \
  F(g_signal_connect_data)                                                                                             \
  F(g_signal_handlers_disconnect_matched)                                                                              \
  F(g_type_check_instance_cast)                                                                                        \
  F(g_type_name)                                                                                                       \
  F(g_vfs_get_default)

namespace Gvfs {

#define VELKARO_GIO_POINTER(Name) extern decltype(&::Name) Name;
VELKARO_GIO_FUNCTIONS(VELKARO_GIO_POINTER)
#undef VELKARO_GIO_POINTER

// Opens libgio once (threads may race for it) and fills the table. Empty when every function
// is there, else why not; the table is then left unfilled and must not be called.
const QString& LoadGio();
// Opens Library and fills the table only when it has every function; empty then, else why not.
QString LoadGioFrom(const char* Library);

} // namespace Gvfs
