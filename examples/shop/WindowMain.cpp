// shop-window: the shop in its window, from the same description as its experiment tool.

#include "Description.h"

#include "window/Window.h"

int main(int argc, char** argv)
{
    return WindowMain(ShopDescription(), argc, argv);
}
