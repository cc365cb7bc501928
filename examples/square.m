# A square of four triangles around a centre vertex, counter-clockwise seen
# from +z. Lines whose first word is not a keyword, like this one, are skipped.
Vertex 1 0 0 0 {rgb=(1 0 0)}
Vertex 2 0 -1 0 {rgb=(0 1 0) label=(south corner)}
Vertex 3 1 0 0 {rgb=(0 0 1)}
Vertex 4 0 1 0
Vertex 5 -1 0 0 {fixed}
Face 1 1 2 3 {material=(stone)}
Face 2 1 3 4
Face 3 1 4 5
Face 4 1 5 2
Edge 1 3 {sharp}
Corner 1 2 {normal=(0 0 1)}
