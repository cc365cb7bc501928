# square of four triangles around vertex 1, with every line kind
Vertex 1 0 0 0 {rgb=(1 0 0) uv=(9 9)}
Vertex 2 0 -1 0
Vertex 3 1 0 0 {a=(1}
Vertex 4 0 1 0 {}
Vertex 5 -1 0 0 {x sharp}
Face 1 1 2 3 {material=(wood)}
Face 2 1 3 4 {a=1 b=2}
Face 3 1 4 5
Face 4 1 5 2 {{x}}}
Edge 2 1 {sharp}
Edge 1 3 {x=(sharp)}
Edge 3 4 no braces
Corner 3 1 {uv=(0 1)}
Corner 1 4 {k}	junk
