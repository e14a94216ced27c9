# Picture folders for the photo show's end-to-end test and measurements (ImageMagick and
# exiftool). Source it; each function writes into the folder it is given.

# photos_mixed DIR: a 6000 x 4000 JPEG, a portrait stored on its side with EXIF orientation 6,
# a PNG with alpha, a truncated JPEG and a text file named .jpg (the last two in a subfolder).
# Upright, the portrait is red above and blue below; the large JPEG is green with a white
# band across its middle; the PNG is a red disc on transparency.
photos_mixed() {
    local dir=$1
    mkdir -p "$dir/trip/broken"
    convert -size 6000x4000 xc:'#1f9f3f' -fill white -draw 'rectangle 0,1800 5999,2199' \
        -quality 85 "$dir/big.jpg"
    # Drawn upright (800 x 1200), stored turned a quarter to the left, marked to be shown
    # turned a quarter to the right.
    convert -size 800x600 xc:'#e02020' -size 800x600 xc:'#2040e0' -append -rotate -90 \
        -quality 90 "$dir/trip/portrait.jpg"
    exiftool -q -overwrite_original -n -Orientation=6 "$dir/trip/portrait.jpg"
    convert -size 1000x1000 xc:none -fill '#e02020' -draw 'circle 500,500 500,60' \
        "$dir/trip/disc.png"
    convert -size 1600x1200 xc:'#808000' -quality 90 "$dir/whole.jpg"
    head -c 20000 "$dir/whole.jpg" >"$dir/trip/broken/cut.jpg"
    rm "$dir/whole.jpg"
    echo "Notes from the trip, not a picture." >"$dir/trip/broken/notes.jpg"
}

# photos_many DIR COUNT: COUNT small JPEGs in subfolders of 500.
photos_many() {
    local dir=$1 count=$2 i
    mkdir -p "$dir"
    convert -size 320x240 plasma:fractal -quality 80 "$dir/seed.jpg"
    for ((i = 0; i < count; i++)); do
        mkdir -p "$dir/$((i / 500))"
        cp "$dir/seed.jpg" "$dir/$((i / 500))/photo$i.jpg"
    done
    rm "$dir/seed.jpg"
}
