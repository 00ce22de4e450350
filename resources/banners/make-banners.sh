#!/bin/sh
# Draws the banner pictures with ImageMagick: a left part with the product
# name, a one-pixel middle column the banner stretches, and a right part.
# The About banner's left picture is a BMP, its middle and right ones JPEG;
# the main window's are all BMP. Run from this folder.
set -e
navy="#16324F"; deep="#0E2236"; accent="#3D7BD9"
left() { # width height out pointsize
  convert -size "$1x$2" "gradient:$navy-$deep" \
    -fill "$accent" -draw "rectangle 0,0 5,$2" \
    -fill white -font DejaVu-Sans-Bold -pointsize "$4" -gravity west -annotate +14+0 "Corvane" \
    -type TrueColor -alpha off "BMP3:$3"
}
right() { # width height out: an accent line along the bottom
  convert -size "$1x$2" "gradient:$navy-$deep" \
    -fill "$accent" -draw "rectangle 0,$(($2 - 2)) $1,$2" \
    -type TrueColor -alpha off "$3"
}
left 277 42 about_left.bmp 20
convert -size 1x42 "gradient:$navy-$deep" -quality 95 about_middle.jpg
right 134 42 about_right.jpg
left 277 25 main_left.bmp 13
convert -size 1x25 "gradient:$navy-$deep" -type TrueColor -alpha off BMP3:main_middle.bmp
right 122 25 BMP3:main_right.bmp
