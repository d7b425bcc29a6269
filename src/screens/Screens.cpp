// Screens arrive with the user-interface work.
namespace tl::screens {}
